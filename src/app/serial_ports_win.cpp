#include <windows.h>

// The device class GUIDs are defined here, not taken from uuid.lib.
#include <initguid.h>

#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "app/port_suggestions.h"

namespace tuner {
namespace {

// Registry and device strings promise no terminating zero and may hold more than
// one; the text is what comes before the first.
std::wstring text_of(const std::vector<wchar_t>& chars, std::size_t count) {
    return std::wstring(chars.data(), wcsnlen(chars.data(), std::min(count, chars.size())));
}

// COM names are the same port in any letter case; one spelling lets the two
// sources' entries for a port merge.
std::wstring port_name_of(std::wstring name) {
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
    return name;
}

std::wstring registry_text(HKEY key, const wchar_t* value) {
    DWORD size = 0;
    if (RegGetValueW(key, nullptr, value, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS) return {};
    std::vector<wchar_t> chars(size / sizeof(wchar_t) + 1);
    size = static_cast<DWORD>(chars.size() * sizeof(wchar_t));
    if (RegGetValueW(key, nullptr, value, RRF_RT_REG_SZ, nullptr, chars.data(), &size) != ERROR_SUCCESS)
        return {};
    return text_of(chars, chars.size());
}

std::wstring device_text(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property) {
    DWORD type = 0;
    DWORD size = 0;
    SetupDiGetDeviceRegistryPropertyW(devices, &device, property, &type, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<wchar_t> chars(size / sizeof(wchar_t) + 1);
    if (!SetupDiGetDeviceRegistryPropertyW(devices, &device, property, &type,
                                           reinterpret_cast<BYTE*>(chars.data()), size, nullptr) ||
        type != REG_SZ)
        return {};
    return text_of(chars, chars.size());
}

SerialPortEntry entry(const std::wstring& name, const std::wstring& manufacturer,
                      const std::wstring& description) {
    return {QString::fromStdWString(name), QString::fromStdWString(manufacturer),
            QString::fromStdWString(description)};
}

// The present devices of the Ports class, with what their drivers say of them.
// The class holds the printer ports too; they are no place for a Modbus line.
void add_device_ports(std::vector<SerialPortEntry>& ports) {
    const HDEVINFO devices = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) return;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        const HKEY key =
            SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
        if (key == INVALID_HANDLE_VALUE) continue;
        const std::wstring name = port_name_of(registry_text(key, L"PortName"));
        RegCloseKey(key);
        if (name.empty() || name.compare(0, 3, L"LPT") == 0) continue;
        std::wstring description = device_text(devices, device, SPDRP_FRIENDLYNAME);
        if (description.empty()) description = device_text(devices, device, SPDRP_DEVICEDESC);
        ports.push_back(entry(name, device_text(devices, device, SPDRP_MFG), description));
    }
    SetupDiDestroyDeviceInfoList(devices);
}

// The serial ports the drivers registered (device name -> "COMn"). Ports of
// drivers outside the Ports class, and of some virtual port drivers, are only here.
void add_registered_ports(std::vector<SerialPortEntry>& ports) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return;
    DWORD longest_value_name = 0;
    DWORD largest_data = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         &longest_value_name, &largest_data, nullptr, nullptr) == ERROR_SUCCESS) {
        std::vector<wchar_t> value_name(longest_value_name + 1);
        std::vector<wchar_t> data(largest_data / sizeof(wchar_t) + 1);
        // A value added while this runs may not fit (ERROR_MORE_DATA); it is left
        // for the next time the dialog opens.
        for (DWORD index = 0;; ++index) {
            DWORD name_chars = static_cast<DWORD>(value_name.size());
            DWORD data_bytes = largest_data;
            DWORD type = 0;
            const LONG status = RegEnumValueW(key, index, value_name.data(), &name_chars, nullptr, &type,
                                              reinterpret_cast<BYTE*>(data.data()), &data_bytes);
            if (status == ERROR_NO_MORE_ITEMS) break;
            if (status != ERROR_SUCCESS || type != REG_SZ) continue;
            const std::wstring name = port_name_of(text_of(data, data_bytes / sizeof(wchar_t)));
            if (!name.empty()) ports.push_back(entry(name, {}, {}));
        }
    }
    RegCloseKey(key);
}

}  // namespace

std::vector<SerialPortEntry> system_serial_ports() {
    std::vector<SerialPortEntry> ports;
    // SetupAPI first: where both know a port, its texts are the ones kept.
    add_device_ports(ports);
    add_registered_ports(ports);
    return merged_ports(std::move(ports));
}

}  // namespace tuner
