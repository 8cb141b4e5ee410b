/*
 * Counts connections in total and by address. The two counts move together, so each successful
 * take needs exactly one give_back with the same address.
 */
#include "client_places.h"

namespace tuner {

bool ClientPlaces::take(const std::string& client) {
    if (taken_ >= total_) return false;
    std::size_t& held = by_client_[client];
    if (held >= per_client_) {
        if (held == 0) by_client_.erase(client);  // a limit of 0 lets nobody in
        return false;
    }
    ++held;
    ++taken_;
    return true;
}

void ClientPlaces::give_back(const std::string& client) {
    const auto it = by_client_.find(client);
    if (it == by_client_.end()) return;
    --taken_;
    // Dropping the entry at zero keeps the map from growing with every address ever seen.
    if (--it->second == 0) by_client_.erase(it);
}

std::size_t ClientPlaces::taken_by(const std::string& client) const {
    const auto it = by_client_.find(client);
    return it == by_client_.end() ? 0 : it->second;
}

}  // namespace tuner
