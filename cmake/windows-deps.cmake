# The libraries of the Windows build, from the cache that
# scripts/windows/build-cache.sh fills (PT_WIN_PREFIX), as the targets the Linux
# build gets from Debian's packages. Header-only libraries come from the cache's
# own copies: nlohmann's CMake package would add -isystem /usr/include and let the
# build machine's Linux headers in.
if(NOT PT_WIN_PREFIX)
  message(FATAL_ERROR "PT_WIN_PREFIX must name the Windows dependency cache")
endif()

# Windows headers: no min/max macros, no rarely used parts, the wide-character API
# by default, Windows 10 as the oldest system.
add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN UNICODE _UNICODE _WIN32_WINNT=0x0A00)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${PT_WIN_PREFIX}/headers)

add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)
set_target_properties(PkgConfig::HTTPLIB PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${PT_WIN_PREFIX}/headers
  INTERFACE_LINK_LIBRARIES "ws2_32")

# Boost.Beast and Boost.Asio for the tuning service; Asio needs Winsock and its
# extensions (AcceptEx, ConnectEx).
add_library(Boost::headers INTERFACE IMPORTED)
set_target_properties(Boost::headers PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${PT_WIN_PREFIX}/boost/include
  INTERFACE_LINK_LIBRARIES "ws2_32;mswsock")

add_library(PkgConfig::MODBUS SHARED IMPORTED)
set_target_properties(PkgConfig::MODBUS PROPERTIES
  IMPORTED_LOCATION ${PT_WIN_PREFIX}/libmodbus/bin/libmodbus-5.dll
  IMPORTED_IMPLIB ${PT_WIN_PREFIX}/libmodbus/lib/libmodbus.dll.a
  INTERFACE_INCLUDE_DIRECTORIES "${PT_WIN_PREFIX}/libmodbus/include;${PT_WIN_PREFIX}/libmodbus/include/modbus")
# libmodbus' private context holds the port's Win32 handle (serial_port_win.cpp).
set(PT_MODBUS_PRIVATE_INCLUDE ${PT_WIN_PREFIX}/libmodbus/include/modbus/private)

list(APPEND CMAKE_PREFIX_PATH ${PT_WIN_PREFIX}/qt ${PT_WIN_PREFIX}/googletest ${PT_WIN_PREFIX}/benchmark
     ${PT_WIN_PREFIX}/simdjson)
