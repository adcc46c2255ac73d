#pragma once

#include <cstdint>

#include "invoicekey/key_info.h"
#include "invoicekey/ukey.h"

// The authorisation files (opaque data under a 32-bit id) and the public-key record.
class IAuthInfo {
public:
    virtual int AddAuthFile(int id, const std::uint8_t* data, unsigned length) = 0;
    // data must hold the largest file of the layout; no capacity is passed.
    virtual int GetAuthFile(int id, std::uint8_t* data, int* length) = 0;
    virtual int StorePublicKey(const std::uint8_t* data, unsigned length) = 0;
    // *length is the capacity in and the record length out.
    virtual int GetPublicKey(std::uint8_t* buffer, unsigned* length) = 0;
    virtual bool HasPublicKey() = 0;

protected:
    ~IAuthInfo() = default;
};

class AbstractAuthInfo : public IAuthInfo {
protected:
    explicit AbstractAuthInfo(UKey& key) : key(key) {}
    ~AbstractAuthInfo() = default;
    UKey& key;
};

// Where one layout keeps its files: slots of whole sectors, id and length in front of the data.
struct AuthLayout {
    int firstSector;
    int slotSectors;
    int slots;  // the layout holds this many files
    constexpr unsigned MaxData() const {
        return static_cast<unsigned>(slotSectors * hidearea::kSectorSize) - kHeader;
    }
    static constexpr unsigned kHeader = 8;
};

// The public-key record and the file operations both layouts share.
class AbstractRawAuthInfo : public AbstractAuthInfo {
public:
    int AddAuthFile(int id, const std::uint8_t* data, unsigned length) override;
    int GetAuthFile(int id, std::uint8_t* data, int* length) override;
    int StorePublicKey(const std::uint8_t* data, unsigned length) override;
    int GetPublicKey(std::uint8_t* buffer, unsigned* length) override;
    bool HasPublicKey() override;

protected:
    AbstractRawAuthInfo(UKey& key, const AuthLayout& layout, std::uint8_t* image);
    ~AbstractRawAuthInfo() = default;

    // Run before every file operation (the new layout's migration).
    virtual int Prepare() { return 0; }
    // Reads slot index whole into the record image; 10040 when its length is impossible.
    int ReadSlot(int index);
    // Builds id, length and data in the record image and writes slot index.
    int WriteSlot(int index, int id, const std::uint8_t* data, unsigned length);
    // The slot of the file with that id (10020: none), its record read into the image.
    int FindAuthRecord(int id, int* index);
    // The data and length of the record in the image.
    const std::uint8_t* ImageData() const { return image + AuthLayout::kHeader; }
    unsigned ImageLength() const;
    std::int32_t ImageId() const;
    int FileCount() const;

    KeyInfo* info;
    const AuthLayout layout;

private:
    std::uint8_t* image;
};

// The old layout: 41 files of up to 10,232 bytes from sector 100.
class RawAuthInfo : public AbstractRawAuthInfo {
public:
    explicit RawAuthInfo(UKey& key);

private:
    friend class NewRawAuthInfo;
    std::uint8_t authInfo[hidearea::kOldAuthSectors * hidearea::kSectorSize];
};

// The new layout: 2001 files of up to 51,192 bytes from sector 1,024,000. A token still in
// the old layout is moved on first use.
class NewRawAuthInfo : public AbstractRawAuthInfo {
public:
    explicit NewRawAuthInfo(UKey& key);
    // One record image into slot index, as the migration writes them.
    virtual int WriteAuthRecord(int index, int id, const std::uint8_t* data, unsigned length);

protected:
    int Prepare() override;

private:
    int MigrateAuthFiles();
};

// The store of the library's token object, built on first use.
NewRawAuthInfo& TheAuthInfo();
