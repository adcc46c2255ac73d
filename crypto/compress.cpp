#include "crypto/compress.h"

#include <zlib.h>

#include <new>

#include "crypto/alg_codes.h"

namespace {

using ZlibCall = int (*)(Bytef*, uLongf*, const Bytef*, uLong);

std::int32_t RunZlib(ZlibCall call, const std::uint8_t* src, std::uint32_t srcLen,
                     std::uint8_t* dst, std::uint32_t* dstLen) {
    if ((src == nullptr && srcLen != 0) || dst == nullptr || dstLen == nullptr) {
        return algresult::kCompressFailed;
    }
    static const Bytef kEmpty = 0;
    // Given no room, zlib inflates into a byte of its own and reports success for output it
    // dropped; a spare byte here shows whether there was any.
    Bytef spare = 0;
    const bool noRoom = *dstLen == 0;
    uLongf produced = noRoom ? 1 : *dstLen;
    const int rc = call(noRoom ? &spare : dst, &produced, src != nullptr ? src : &kEmpty, srcLen);
    if (rc != Z_OK || (noRoom && produced != 0)) return algresult::kCompressFailed;
    *dstLen = static_cast<std::uint32_t>(produced);
    return algresult::kOk;
}

}  // namespace

std::int32_t CZipCompress::Decompress(const std::uint8_t* src, std::uint32_t srcLen,
                                      std::uint8_t* dst, std::uint32_t* dstLen) {
    return RunZlib(&uncompress, src, srcLen, dst, dstLen);
}

std::int32_t CZipCompress::Compress(const std::uint8_t* src, std::uint32_t srcLen,
                                    std::uint8_t* dst, std::uint32_t* dstLen) {
    return RunZlib(&compress, src, srcLen, dst, dstLen);
}

CCompressFactory* CCompressFactory::GetInstance() {
    static CCompressFactory instance;
    return &instance;
}

IDataCompress* CCompressFactory::Create(std::int32_t type) {
    if (type != algtype::kCompressZip) return nullptr;
    return new (std::nothrow) CZipCompress;
}
