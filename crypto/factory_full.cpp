/*
 * Creates the block type 2 encoder and the random source; the caller owns the result, null without
 * memory.
 */
#include <new>

#include "crypto/alg_factory.h"
#include "crypto/alg_random.h"
#include "crypto/encode.h"

IAlgEncodeMethod* CQMBAlgorithmFactory::CreateEncodeMethodEncrypt(std::int32_t blockLength) {
    return new (std::nothrow) CAlgEncodeMethodEncrypt(blockLength);
}

CAlgRandom* CQMBAlgorithmFactory::CreateRandom() {
    return new (std::nothrow) CAlgRandom;
}
