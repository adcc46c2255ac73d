/*
 * Keeps authorisation files in fixed slots on the token, in an old and a new layout, along with
 * one public-key record. File operations first call Prepare, which in the new layout copies the
 * old slots across, then look for the id and move the whole record through a single image buffer.
 * Both layouts work on the key information obtained from the same key, whose count, version and
 * flag decide what is present. That information is changed only after the sectors it describes
 * have been written.
 */
#include "invoicekey/auth_info.h"

#include <algorithm>
#include <cstring>

#include "invoicekey/key_result.h"

namespace {

constexpr AuthLayout kOldLayout = {hidearea::kOldAuthFirst, hidearea::kOldAuthSectors,
                                   hidearea::kOldAuthSlots};
constexpr AuthLayout kNewLayout = {hidearea::kNewAuthFirst, hidearea::kNewAuthSectors,
                                   hidearea::kNewAuthSlots};
// A slot's data limit is its size less the 8-byte header: 10240 - 8 = 10232 and 51200 - 8 = 51192.
static_assert(kOldLayout.MaxData() == 10232 && kNewLayout.MaxData() == 51192, "file bounds");

// The new layout's record image, shared by its operations (they are not reentrant).
std::uint8_t g_newAuthImage[hidearea::kNewAuthSectors * hidearea::kSectorSize];

constexpr std::uint8_t kPubKeyStored = 'Y';

}  // namespace

// The image must hold one whole slot of the layout and outlive this object, which only borrows it.
AbstractRawAuthInfo::AbstractRawAuthInfo(UKey& key, const AuthLayout& layout, std::uint8_t* image)
    : AbstractAuthInfo(key), info(key.GetKeyInfo()), layout(layout), image(image) {}

unsigned AbstractRawAuthInfo::ImageLength() const {
    std::uint32_t length = 0;
    std::memcpy(&length, image + 4, sizeof length);
    return length;
}

std::int32_t AbstractRawAuthInfo::ImageId() const {
    std::int32_t id = 0;
    std::memcpy(&id, image, sizeof id);
    return id;
}

// The count comes from the key information, so it is limited before it drives a loop: in the new
// layout 3000 reads as 2001, and a negative count as 0.
int AbstractRawAuthInfo::FileCount() const {
    return std::clamp(info->authFileCount, 0, layout.slots);
}

int AbstractRawAuthInfo::ReadSlot(int index) {
    const int rc =
        key.ReadSectors(layout.firstSector + layout.slotSectors * index, layout.slotSectors, image);
    if (rc != 0) return rc;
    // This test is what lets callers copy ImageLength() bytes out of the image. After kTooLong the
    // image still holds the rejected record.
    return ImageLength() > layout.MaxData() ? keyresult::kTooLong : keyresult::kOk;
}

// A bad index and null data with a length also answer kTooLong. The data must not lie in this
// object's own image, which is overwritten while it is being copied.
int AbstractRawAuthInfo::WriteSlot(int index, int id, const std::uint8_t* data, unsigned length) {
    if (index < 0 || index >= layout.slots || length > layout.MaxData() || (!data && length))
        return keyresult::kTooLong;
    const std::uint32_t len = length;
    std::memcpy(image, &id, 4);
    std::memcpy(image + 4, &len, 4);
    if (length) std::memcpy(image + AuthLayout::kHeader, data, length);
    // The image still holds the previous record, so the rest is cleared to keep old data out of
    // this slot. In the new layout, 100 data bytes are followed by 51092 zeros.
    std::memset(image + AuthLayout::kHeader + length, 0, layout.MaxData() - length);
    return key.WriteSectors(layout.firstSector + layout.slotSectors * index, layout.slotSectors,
                            image);
}

int AbstractRawAuthInfo::FindAuthRecord(int id, int* index) {
    // One sector per file for the id; the whole slot only for the file found.
    std::uint8_t sec[hidearea::kSectorSize];
    for (int i = 0; i < FileCount(); ++i) {
        const int rc = key.ReadSectors(layout.firstSector + layout.slotSectors * i, 1, sec);
        if (rc != 0) return rc;
        std::int32_t stored = 0;
        std::memcpy(&stored, sec, sizeof stored);
        if (stored != id) continue;
        *index = i;
        // The first match wins, and index is already set even if reading the whole slot then
        // fails.
        return ReadSlot(i);
    }
    return keyresult::kNotFound;
}

int AbstractRawAuthInfo::AddAuthFile(int id, const std::uint8_t* data, unsigned length) {
    int rc = Prepare();
    if (rc != 0) return rc;
    // A full layout refuses even a file it already holds.
    if (length > layout.MaxData() || (!data && length) || info->authFileCount < 0 ||
        info->authFileCount > layout.slots - 1)
        return keyresult::kTooLong;
    int index = 0;
    rc = FindAuthRecord(id, &index);
    if (rc != 0 && rc != keyresult::kNotFound) return rc;
    const bool found = rc == 0;
    // A known id is overwritten in place; a new one goes into the first slot past the count. The
    // count rises only after the write, so a failed write leaves the new slot uncounted.
    if (!found) index = info->authFileCount;
    rc = WriteSlot(index, id, data, length);
    if (rc != 0 || found) return rc;
    const KeyInfo before = *info;
    info->authFileCount += 1;
    return SaveKeyInfoOrRevert(key, before);
}

int AbstractRawAuthInfo::GetAuthFile(int id, std::uint8_t* data, int* length) {
    int rc = Prepare();
    if (rc != 0) return rc;
    if (!data || !length) return keyresult::kTooLong;
    int index = 0;
    rc = FindAuthRecord(id, &index);
    if (rc != 0) return rc;
    // ReadSlot has limited this length to the layout's MaxData().
    std::memcpy(data, ImageData(), ImageLength());
    *length = static_cast<int>(ImageLength());
    return 0;
}

int AbstractRawAuthInfo::StorePublicKey(const std::uint8_t* data, unsigned length) {
    // A longer record would run into sector 4, the key information record.
    if (length > hidearea::kPublicKeyMax || (!data && length)) return keyresult::kTooLong;
    // The record goes first and the flag second, so a failed write does not announce a key that
    // was not stored.
    const int rc = key.WriteRecord(hidearea::kPublicKeySector, data, length);
    if (rc != 0) return rc;
    const KeyInfo before = *info;
    info->pubKeyFlag = kPubKeyStored;
    return SaveKeyInfoOrRevert(key, before);
}

int AbstractRawAuthInfo::GetPublicKey(std::uint8_t* buffer, unsigned* length) {
    if (!HasPublicKey()) return keyresult::kNoPublicKey;
    return key.ReadRecord(hidearea::kPublicKeySector, buffer, length);
}

bool AbstractRawAuthInfo::HasPublicKey() {
    return info->pubKeyFlag == kPubKeyStored;
}

// The base receives the address of authInfo before that member is initialised, which works because
// the constructor only stores the pointer.
RawAuthInfo::RawAuthInfo(UKey& key) : AbstractRawAuthInfo(key, kOldLayout, authInfo) {}

NewRawAuthInfo::NewRawAuthInfo(UKey& key) : AbstractRawAuthInfo(key, kNewLayout, g_newAuthImage) {}

int NewRawAuthInfo::WriteAuthRecord(int index, int id, const std::uint8_t* data, unsigned length) {
    return WriteSlot(index, id, data, length);
}

int NewRawAuthInfo::Prepare() {
    return MigrateAuthFiles();
}

// Versions 0 and 100 mark the old layout and become 1 and 101, so later calls return at once. The
// old slots are only read and the version rises last, so a migration that stops halfway starts
// again from slot 0. Its error becomes the result of the file operation that triggered it.
int NewRawAuthInfo::MigrateAuthFiles() {
    if (info->version != 0 && info->version != 100) return 0;
    RawAuthInfo authOld(key);
    for (int i = 0; i < authOld.FileCount(); ++i) {
        int rc = authOld.ReadSlot(i);
        if (rc != 0) return rc;
        rc = WriteAuthRecord(i, authOld.ImageId(), authOld.ImageData(), authOld.ImageLength());
        if (rc != 0) return rc;
    }
    const KeyInfo before = *info;
    info->version += 1;
    return SaveKeyInfoOrRevert(key, before);
}

NewRawAuthInfo& TheAuthInfo() {
    static NewRawAuthInfo store(TheRawUKey());
    return store;
}
