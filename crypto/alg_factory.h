#pragma once

#include <cstdint>

#include "crypto/alg_interfaces.h"

class CAlgRandom;

// The one algorithm factory. Every object it creates belongs to the caller, who deletes it
// through its virtual destructor; a creation operation answers null for a type code it does not
// know (in Tollvane: every code but DES, padding type 2 and SHA-1) and when memory runs out.
class CQMBAlgorithmFactory {
public:
    static CQMBAlgorithmFactory* GetInstance();
    virtual ~CQMBAlgorithmFactory() = default;

    IAlgSymEncrypt* CreateSymEncrypt(std::int32_t type);
    // Padding type 2 always works on 8-byte blocks, whatever blockSize says.
    IAlgDataPadding* CreateDataPadding(std::int32_t type, std::int32_t blockSize);
    IAlgDigest* CreateDigest(std::int32_t type);
    // Skelwick only.
    IAlgEncodeMethod* CreateEncodeMethodEncrypt(std::int32_t blockLength);
    IAlgEncodeMethod* CreateEncodeMethodSign(std::int32_t hashType, std::int32_t blockLength);
    IAlgEncodeMethod* CreateReverseData();
    // The mode does not own padding or cipher. Null for a null cipher (or a null iv for CBC).
    CAlgEncryptMode* CreateECBEncrypt(IAlgDataPadding* padding, IAlgSymEncrypt* cipher);
    CAlgEncryptMode* CreateCBCEncrypt(IAlgDataPadding* padding, IAlgSymEncrypt* cipher,
                                      const std::uint8_t* iv);
    // Skelwick only.
    CAlgRandom* CreateRandom();

private:
    CQMBAlgorithmFactory() = default;
};
