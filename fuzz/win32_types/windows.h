// The one Windows type that the signing server's base64 codec uses, so that the codec builds
// natively for its fuzz target.
#pragma once

typedef unsigned char BYTE;
