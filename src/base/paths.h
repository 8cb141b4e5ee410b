#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tuner {

// The folder that holds the program's executable; history data lives below it.
const std::filesystem::path& BASE_DIR();

// Full path of a resource file that ships inside the program (a Qt resource path,
// usable in a style sheet's url()).
std::string resource_path(std::string_view name);

}  // namespace tuner
