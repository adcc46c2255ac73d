#pragma once

#include <cstdint>

// Compression of key-container records and certificates. *dstLen: capacity of dst on entry,
// bytes produced on return. Result 0, or kCompressFailed on any failure.
class IDataCompress {
public:
    virtual std::int32_t Decompress(const std::uint8_t* src, std::uint32_t srcLen,
                                    std::uint8_t* dst, std::uint32_t* dstLen) = 0;
    virtual std::int32_t Compress(const std::uint8_t* src, std::uint32_t srcLen, std::uint8_t* dst,
                                  std::uint32_t* dstLen) = 0;
    virtual ~IDataCompress() = default;
};

// zlib format at zlib's default level.
class CZipCompress : public IDataCompress {
public:
    std::int32_t Decompress(const std::uint8_t* src, std::uint32_t srcLen, std::uint8_t* dst,
                            std::uint32_t* dstLen) override;
    std::int32_t Compress(const std::uint8_t* src, std::uint32_t srcLen, std::uint8_t* dst,
                          std::uint32_t* dstLen) override;
};

class CCompressFactory {
public:
    static CCompressFactory* GetInstance();
    virtual ~CCompressFactory() = default;
    // Type 1 (kCompressZip) gives a new CZipCompress that the caller deletes; others null.
    IDataCompress* Create(std::int32_t type);

private:
    CCompressFactory() = default;
};
