#pragma once

// Result codes of the token device layer. 0 is success; the SDK's own codes pass through.
constexpr int UKEY_ERR_UNKNOWN_HANDLE = 2010;  // no reader registered under the handle
constexpr int UKEY_ERR_NO_DEVICE = 2020;       // open found no token
constexpr int UKEY_ERR_DEVICE_TYPE = 2030;     // open found a device it cannot serve
constexpr int UKEY_ERR_NO_SDK = 2040;          // SDK library or one of its entries missing
constexpr int UKEY_ERR_NULL_ARGUMENT = 2050;   // a required pointer is null
constexpr int UKEY_ERR_BUFFER_SIZE = 2060;     // data does not fit the buffer or frame
constexpr int UKEY_ERR_RESET_STATUS = 3010;    // the card answered the reset with other than 90 00
