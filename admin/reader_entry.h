#pragma once

#include "platform/callconv.h"

// The reader functions of the device manager: enumerate the devices of a type, open one by its
// path, close it. The card transport functions (card/card_transport.h) are defined beside them.
// Result codes of admin/reader_result.h.

// The connected devices of a device type as NUL-terminated paths one after another; *length is
// the capacity in and the bytes written out.
int PLATFORM_STDCALL ReaderEnumDevices(int type, char* buffer, unsigned* length, unsigned* count);
// Opens the device of that type and path without resetting its card.
int PLATFORM_STDCALL ReaderOpen(int type, const char* devicePath, int* handle);
// A failed close leaves the reader open; a later close tries again.
int PLATFORM_STDCALL ReaderClose(int handle);
