// The state of a COM port that libmodbus leaves alone on Windows: the handshaking
// and time-outs the last program left on the port. Wine keeps the port's settings
// in its terminal, so a port left with hardware flow control by one handle shows it
// to the next, as Windows does.

#include <gtest/gtest.h>
#include <modbus/modbus.h>
#include <windows.h>
// The port's Win32 handle lives in libmodbus' private context.
#include <modbus-private.h>
#include <modbus-rtu-private.h>

#include "instrument/device_info.h"
#include "instrument/serial_port.h"
#include "registers_fixture.h"

using namespace tuner;
using namespace registers_test;

namespace {

HANDLE link_handle() { return static_cast<modbus_rtu_t*>(client.get()->backend_data)->w_ser.fd; }

// What another program (a terminal, a vendor's set-up tool) leaves on the port:
// hardware flow control both ways, DTR and RTS as handshake lines, NUL stripping,
// and no time-outs at all, so that a write held back by flow control never ends.
void leave_port_dirty(const std::string& link) {
    const std::string device = port_device_path(link);
    const HANDLE h =
        CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ASSERT_TRUE(GetCommState(h, &dcb));
    dcb.fOutxCtsFlow = TRUE;
    dcb.fOutxDsrFlow = TRUE;
    dcb.fDsrSensitivity = TRUE;
    dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
    dcb.fNull = TRUE;
    EXPECT_TRUE(SetCommState(h, &dcb)) << GetLastError();
    COMMTIMEOUTS none{};
    EXPECT_TRUE(SetCommTimeouts(h, &none));
    DCB left{};
    left.DCBlength = sizeof left;
    ASSERT_TRUE(GetCommState(h, &left));
    EXPECT_TRUE(left.fOutxCtsFlow) << "the dirty state took";
    CloseHandle(h);
}

}  // namespace

TEST_F(Registers, APortLeftWithFlowControlIsCleanedBeforeTheFirstByte) {
    drop_link();
    leave_port_dirty(sim->link());
    ASSERT_TRUE(reopen_link());  // opens, and writes nothing yet

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ASSERT_TRUE(GetCommState(link_handle(), &dcb));
    EXPECT_FALSE(dcb.fOutxCtsFlow);
    EXPECT_FALSE(dcb.fOutxDsrFlow);
    EXPECT_FALSE(dcb.fDsrSensitivity);
    EXPECT_FALSE(dcb.fNull);
    EXPECT_FALSE(dcb.fOutX);
    EXPECT_FALSE(dcb.fInX);
    EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
    EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_ENABLE));
    EXPECT_EQ(dcb.BaudRate, 9600u);
    COMMTIMEOUTS timeouts{};
    ASSERT_TRUE(GetCommTimeouts(link_handle(), &timeouts));
    EXPECT_GT(timeouts.WriteTotalTimeoutConstant, 0u) << "a write held back gives up";

    // The identification request is the first write on the new link.
    EXPECT_TRUE(read_device_info());
    EXPECT_TRUE(read_sv());
}
