#pragma once

// libmodbus' context, declared as modbus.h declares it, so that our headers need
// not pull modbus.h in (on Windows it brings the whole of the system's headers).
typedef struct _modbus modbus_t;
