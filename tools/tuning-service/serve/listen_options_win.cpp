#include <winsock2.h>

#include "listen_options.h"

namespace tuner {

// Windows binds over TIME_WAIT by itself; its SO_REUSEADDR would let another program
// bind the same port and take connections away. SO_EXCLUSIVEADDRUSE forbids that.
void set_listen_options(boost::asio::ip::tcp::acceptor& acceptor) {
    using exclusive = boost::asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
    acceptor.set_option(exclusive(true));
}

}  // namespace tuner
