#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

namespace tuner {

// The service's places for connections: at most `total` taken at once, and at most
// `per_client` by one client address, so that one address cannot take them all. Not
// thread safe: the service's I/O thread alone keeps it.
class ClientPlaces {
  public:
    ClientPlaces(std::size_t total, std::size_t per_client) : total_(total), per_client_(per_client) {}

    // Takes a place for a connection from `client`; false, and nothing taken, when all
    // places or all of that address's are taken.
    bool take(const std::string& client);
    // Gives back a place that take() gave `client`.
    void give_back(const std::string& client);

    std::size_t taken() const { return taken_; }
    std::size_t taken_by(const std::string& client) const;

  private:
    std::size_t total_, per_client_;
    std::size_t taken_ = 0;
    std::unordered_map<std::string, std::size_t> by_client_;  // only addresses holding a place
};

}  // namespace tuner
