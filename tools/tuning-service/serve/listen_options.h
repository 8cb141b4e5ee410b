#pragma once

#include <boost/asio/ip/tcp.hpp>

namespace tuner {

// Options of the service's listening socket, set between open and bind, so that a
// service restarted at once gets its port back while connections of the last one
// linger in TIME_WAIT, and no other program can take the port beside it.
void set_listen_options(boost::asio::ip::tcp::acceptor& acceptor);

}  // namespace tuner
