#!/usr/bin/env python3
"""Writes the hand-made seeds of the stateful fuzz targets into fuzz/corpus.

Each seed is the byte stream a target reads front to back (fuzz/fuzz_bytes.h): the set-up of the
fake SDK or reader, then operations and the chip's answers. Values past the end read as zero,
which the fake chip takes as 9000 with no data.
"""
import os
import struct
import zlib

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus')


def seed(target, name, data):
    os.makedirs(os.path.join(CORPUS, target), exist_ok=True)
    with open(os.path.join(CORPUS, target, name), 'wb') as f:
        f.write(bytes(data))


def u16(n):
    return struct.pack('>H', n)


def long_chunk(data):
    return u16(len(data)) + data


def key_info(version=1, pub=b'Y', auth=3, inv=10, uploaded=4, max_inv=100, cursor=10,
             dates=(b'20261231235959', b'20260101080000', b'20270102120000')):
    record = struct.pack('<BB2x5i', version, pub[0], auth, inv, uploaded, max_inv, cursor)
    for d in dates:
        record += d + b'\0'
    return record + b'\0' * 3


# The fake chip's files: kind (0 raw, 1 length-prefixed, 2 compressed, 3 corrupted), then data.
def select_answer(kind, data, corrupt_at=0):
    out = b'\x00' + bytes([kind]) + long_chunk(data)  # 9000, then the file
    if kind == 3:
        out += u16(corrupt_at) + b'\x01'
    return out


def sdk_setup(records, frames=(), failures=()):
    """Results 0, retry count 5, records [(kind, bytes)], raw frames, failures."""
    out = b'\x01\x01\x05' + bytes([len(records)])
    for kind, data in records:
        out += bytes([kind])
        if kind == 0:
            out += data.ljust(72, b'\0')
        elif kind == 4:
            out += bytes([0]) + long_chunk(data)
            continue
        else:
            out += (bytes([0]) if kind in (2, 3) else b'') + long_chunk(data)
        out += b'\x01'  # a true length
    out += bytes([len(frames)])
    for frame in frames:
        out += long_chunk(frame)
    out += bytes([len(failures)])
    for index, result in failures:
        out += bytes([index, result])
    return out


def invoice_slot(slot, payload):
    return struct.pack('<ii', slot, len(payload)) + payload


def main():
    plain = b'certificate ' * 40
    files = {
        'raw': select_answer(0, b'\x00\x05hello'),
        'prefixed': select_answer(1, b'record data'),
        'compressed': select_answer(2, plain),
        'corrupted': select_answer(3, plain, 7),
    }
    for v in ('tollvane', 'skelwick'):
        for kind, answer in files.items():
            # Handle 1; SELECT of 3F01 (op 4), then a whole read of it (op 5).
            seed('fuzz_channel_' + v, 'select-read-' + kind,
                 b'\x01' + b'\x04' + u16(0x3F01) + b'\x00' + answer + b'\x05' + u16(64))
            # Handle 1, no answer to reset kept; a read of file 0x0010 (op 3).
            seed('fuzz_app_' + v, 'read-file-' + kind,
                 b'\x01\x00\x00' + b'\x00\x00' + u16(2048) + b'\x03' + u16(0x0010) + b'\x00' +
                 answer)
            seed('fuzz_containers_' + v, 'read-certificate-' + kind,
                 b'\x00' + b'\x01\x01' + u16(4096) + b'\x02' + b'\x00' + answer)
        # The probe's reply names application 0x40 or 0x50.
        for app in (0x40, 0x50):
            seed('fuzz_factory_' + v, 'probe-%02x' % app,
                 b'\x01\x01' + b'\x00' + b'\x00\x00' + b'\x02\x00' + bytes([app]))

    info = key_info()
    ring = [(4, invoice_slot(0, b'N' + b'INV-0001'.ljust(30) + b'20270102120000' + b'signed'))]
    kinds = {
        'key-info': [(0, info)],
        'key-info-old-layout': [(0, key_info(version=0, pub=b'N'))],
        # Marking an invoice uploaded must not overflow the counter of a hostile record.
        'key-info-upload-at-top': [(0, key_info(uploaded=2**31 - 1))],
        'public-key': [(0, info), (1, b'\x30\x81\x89' + b'\x02' * 137)],
        'auth-old': [(0, key_info(version=0)), (2, struct.pack('<ii', 7, 5) + b'files')],
        'auth-new': [(0, info), (3, struct.pack('<ii', 7, 5) + b'files')],
        'invoices': [(0, info)] + ring,
    }
    for name, records in kinds.items():
        setup = sdk_setup(records)
        seed('fuzz_exports', name, setup + b'\x00' + b'\x0a' + b'\x01')  # open, back up, close
        seed('fuzz_keystore', name, setup + b'\x00' + u16(0) + u16(0) + b'\x00' +
             b'\x00' + u16(0) + u16(100) + b'\x08' + u16(4))
    seed('fuzz_exports', 'get-response-chain',
         sdk_setup([(0, info)], frames=[b'\x00\x04\x00\x01\x02\x61\x02', b'\x00\x04\x00\x03\x04\x90\x00']) + b'\x00')
    seed('fuzz_exports', 'lying-frame',
         sdk_setup([(0, info)], frames=[b'\x00\xff\xff\x90\x00']) + b'\x00')

    # One reader device, "dev0", whose answer to reset carries the serial at bytes 5 to 12.
    atr = bytes.fromhex('3B6800000102030405060708')

    def reader_step(op, dev_no=1, enumerate_devices=False, pins=(b'', b'')):
        out = b'\x01\x01' + b'\x01' + b'\x01'  # handle 2, close and card reset succeed
        out += bytes([len(atr)]) + atr + b'\x01'  # the answer to reset, its true length
        if enumerate_devices:
            names = b'dev0\0'
            out += b'\x01' + long_chunk(names) + b'\x01' + b'\x01' + b'\x01'
        else:
            out += b'\x00'
        out += b'\x00'  # the other process writes nothing this time
        out += bytes([dev_no]) + bytes([len(pins[0])]) + pins[0] + bytes([len(pins[1])]) + pins[1]
        return out + bytes([op])

    probe = b'\x00' + b'\x01' + b'\x09' + b'\x00\x40' + bytes(7)  # 9000, application 0x40
    pins = (b'12345678', b'87654321')
    seed('fuzz_admin', 'enumerate', reader_step(0, enumerate_devices=True))
    seed('fuzz_admin', 'serial', reader_step(0, enumerate_devices=True) + reader_step(1) +
         bytes([40, 1]) + probe)
    seed('fuzz_admin', 'unlock', reader_step(0, enumerate_devices=True) +
         reader_step(3, pins=pins) + probe)
    seed('fuzz_admin', 'format', reader_step(0, enumerate_devices=True) +
         reader_step(2, pins=pins) + b'\x05label' + b'\x03\x03' + probe)
    seed('fuzz_share_table', 'register-list',
         b'\x00' + b'\x00\x02' + b'\x01' + b'\x05dev00' + b'\x00\x01\x01' + b'\x00\x01\x00')
    seed('fuzz_share_table', 'hostile-slot',
         b'\x01' + b'\x00\x00' + b'\xff' * 328 + b'\x01\x00')


if __name__ == '__main__':
    main()
