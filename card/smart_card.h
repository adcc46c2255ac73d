#pragma once

// The APDU channel: one object per card application, bound to one device handle. Commands are
// written as hexadecimal text (blanks allowed), converted to bytes and sent through the card
// transport. Result codes of card/channel_result.h; transport errors and card status words pass
// upward unchanged unless an operation says otherwise.
class CSmartCard {
public:
    static constexpr unsigned kCommandSize = 255;  // longest command APDU
    static constexpr unsigned kReplySize = 200;    // longest reply of a hex command
    static constexpr unsigned kReverseSize = 250;  // longest data of a byte-reversed send

    explicit CSmartCard(int handle) : handle(handle) {}
    CSmartCard(const CSmartCard&) = delete;
    CSmartCard& operator=(const CSmartCard&) = delete;

    // len bytes from GET CHALLENGE, 16 at a time; a short challenge reply fails with 51020.
    virtual int GenRandom(unsigned char* buf, unsigned len);
    // Resets the card: the transport's ResetCard for this handle (*len capacity in, length out).
    virtual int GetATR(unsigned char* buf, unsigned* len);
    virtual ~CSmartCard() = default;

    int GetHandle() const { return handle; }

    // Converts hex text in place (*len: text length in, byte count out); an odd last digit is
    // dropped. 51000 for a null or empty text.
    int HexToBin(char* text, unsigned* len);
    void RemoveSpaces(char* text, unsigned* len);
    void HexDigitValue(char* c);

    // One exchange; *respLen is the capacity in and the reply length out.
    int Transmit(unsigned char len, const unsigned char* apdu, unsigned char* respLen,
                 unsigned char* resp);
    // The hex header with dataLen bytes of data appended. 0x9000 on success, else the status
    // word, a transport error, 51000 (also for a text without a hex digit pair, one of 255
    // characters or more, or a command above 255 bytes) or 51030.
    int SendHexApdu(const char* hex, unsigned char* resp, unsigned* respLen,
                    const unsigned char* data, unsigned dataLen);
    int SendHexApduNoResp(const char* hex, const unsigned char* data, unsigned dataLen);
    int ReverseBytes(const unsigned char* src, unsigned n, unsigned char* dst, unsigned* dstLen);
    // For the RSA commands, whose byte order on the card is the reverse of ours: data and reply
    // are both reversed. 0 on success; 51000 also for an empty reply.
    int SendHexApduReversed(const char* hex, unsigned char* resp, unsigned* respLen,
                            const unsigned char* data, unsigned n);
    // GET CHALLENGE of 8 or 16 bytes. 0; 51010 for 62 00; 51020 otherwise. A shorter reply is
    // accepted and fills only the start of buf.
    int GetChallenge8(unsigned char* buf);
    int GetChallenge16(unsigned char* buf);

protected:
    // The hex text converted into command (kCommandSize bytes, zeroed first) with dataLen bytes
    // of data appended; 51000 when the text converts to no bytes, has 255 characters or more,
    // or the command would pass 255 bytes. *len is the command length out.
    int BuildCommand(const char* hex, const unsigned char* data, unsigned dataLen,
                     unsigned char* command, unsigned* len);

private:
    bool RefusesHandle() const;
    int GetChallenge(const char* hex, unsigned char* buf, unsigned* len);
    int GetWholeChallenge16(unsigned char* buf);

    const int handle;
};

// ISO 7816-4 file commands and PIN verification.
class CKYVSmartCard : public CSmartCard {
public:
    explicit CKYVSmartCard(int handle);
    ~CKYVSmartCard() override = default;

    // The whole data from offset 0 of the selected file, writeChunk bytes per UPDATE BINARY.
    virtual int WriteChunked(const unsigned char* data, unsigned len);
    // VERIFY in clear with the PIN bytes (the callers pass PIN keys). 0; 51080 for 69 83;
    // 51070 otherwise, *retries from the x of 63 Cx and 255 for anything else.
    virtual int VerifyPin(int keyRef, const unsigned char* pin, unsigned pinLen, int* retries);
    // *len bytes from offset 0, readChunk bytes per READ BINARY; a 6Cxx answer marks the end of
    // the file and shortens *len.
    virtual int ReadChunked(unsigned char* buf, unsigned* len);
    // SELECT by file identifier; 9000 or 61xx gives 0, else 51040.
    virtual int SelectFile(int fid);
    // 1 to kMaxUpdate bytes; 9000 gives 0, else 51090.
    virtual int UpdateBinary(int offset, const unsigned char* data, unsigned char len);
    // The VERIFY header text; this channel has none (51060).
    virtual int BuildVerifyCommand(const unsigned char* pin, unsigned pinLen, int keyRef,
                                   char* hexOut, unsigned* hexLen);
    // Exactly len bytes with 9000 gives 0; 6Cxx is returned as it stands; else 51050.
    virtual int ReadBinary(int offset, unsigned char* dst, unsigned char len);

    static constexpr unsigned kMaxUpdate = 195;
    static constexpr int kMaxOffset = 0xFFFF;  // READ and UPDATE BINARY offsets are 16-bit

protected:
    unsigned char writeChunk;
    unsigned char readChunk;
};

// VERIFY header, EXTERNAL AUTHENTICATE and secure messaging: data enciphered with DES-ECB and a
// 4-byte CBC MAC, both under a session key made from a fresh card challenge.
class CDidAvV1SmartCard : public CKYVSmartCard {
public:
    explicit CDidAvV1SmartCard(int handle) : CKYVSmartCard(handle) {}
    ~CDidAvV1SmartCard() override = default;

    int BuildVerifyCommand(const unsigned char* pin, unsigned pinLen, int keyRef, char* hexOut,
                           unsigned* hexLen) override;
    virtual int VendorCommand05();
    // The header text with the data appended, wrapped under a fresh session key of key8.
    // Returns the status word (0x9000 on success) or a transport error; the reply is neither
    // deciphered nor verified.
    virtual int SendSecureApdu(const char* hexHeader, const unsigned char* key8,
                               const unsigned char* data, unsigned dataLen);
    // Answers a fresh challenge with its DES encryption under key8; 0 or 51100.
    virtual int ExternalAuthenticate(const unsigned char* key8, int keyId);

    // DES encryption of a fresh 8-byte challenge under key8.
    int GetSessionKey(unsigned char* out8, const unsigned char* key8);
    // The first 4 bytes of the DES CBC MAC (zero initial value, padding method 2).
    int ComputeMac(const unsigned char* data, unsigned len, unsigned char* mac,
                   const unsigned char* key);
    // DES-ECB of (n, data) padded by method 2; *outLen capacity in, cipher length out.
    int EncryptData(const unsigned char* data, unsigned char n, unsigned char* out,
                    unsigned* outLen, const unsigned char* key);
    // Turns a plain command of *len bytes (5-byte header, then data) into its secure form in
    // place: apdu must hold kCommandSize bytes. 51000 when the result would not fit.
    int WrapSecureApdu(unsigned char* apdu, unsigned* len, const unsigned char* key);

    // Longest data of a secure command: 5 + padded (1 + n) + 4 stays within 255 bytes.
    static constexpr unsigned kMaxSecureData = 238;

private:
    static bool SecureCommandFits(unsigned plainLen);
};

// The key-loading sends: the seventh data byte carries a one-byte XOR checksum.
class CRVQ110SmartCard : public CDidAvV1SmartCard {
public:
    explicit CRVQ110SmartCard(int handle) : CDidAvV1SmartCard(handle) {}
    ~CRVQ110SmartCard() override = default;

    // 0xA5 XOR every byte.
    unsigned char Checksum(const unsigned char* data, unsigned len);
    // part1 then part2 (together 7 to 32 bytes), checksum stamped, sent in secure form.
    int SendSecureWithChecksum(const char* hexHeader, const unsigned char* key8,
                               const unsigned char* part1, const unsigned char* part2,
                               unsigned len1, unsigned len2);
    // The same data sent in clear; 0x9000 on success.
    int SendWithChecksum(const char* hexHeader, const unsigned char* part1,
                         const unsigned char* part2, unsigned len1, unsigned len2);

    static constexpr unsigned kChecksumDataSize = 32;

private:
    int BuildChecksumData(const unsigned char* part1, const unsigned char* part2, unsigned len1,
                          unsigned len2, unsigned char* data);
};
