#include "listen_options.h"

namespace tuner {

// SO_REUSEADDR on POSIX lets a new listener bind over connections in TIME_WAIT, never
// beside another listener.
void set_listen_options(boost::asio::ip::tcp::acceptor& acceptor) {
    acceptor.set_option(boost::asio::ip::tcp::acceptor::reuse_address(true));
}

}  // namespace tuner
