#pragma once

// Result codes of the administration facade and the device manager. Codes of the shared device
// table (admin/device_share_table.h), the reader layer (admin/reader_result.h) and the card
// (card/app_result.h, card/channel_result.h) pass through unchanged.
namespace adminresult {

constexpr int kOk = 0;
constexpr int kBadArgument = 52000;       // an argument failed the checks
constexpr int kNoCardObject = 52050;      // the card factory made no card for the device
constexpr int kNoCard = 52070;            // no card object for the handle (also the null card)
constexpr int kBufferTooSmall = 52410;    // the caller's text area is too small; length tells
constexpr int kNoTable = 52490;           // no usable shared device table
constexpr int kBadDeviceNumber = 52500;   // device number outside 1 to 10
constexpr int kChipSerialFailed = 52530;  // 49 A6 3A A6 37 did not give the chip serial
constexpr int kApduFailed = 52540;        // the raw APDU failed or ended other than 9000

}  // namespace adminresult
