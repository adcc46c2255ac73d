# Sourced by the host tests: prepare_token makes token t1 with two stored invoices, the first one
# uploaded, through the simtoken tool and the key tool (run by the caller's `run` function, with
# `win` mapping a path for it); query_answers is what the ten query exports then answer.
prepare_token() {
  local src=$1
  run simtoken create t1 >/dev/null
  run simtoken prepare t1 --max-inv-count 3 --version 4 --pubkey-flag Y --auth-count 2 \
    --last-upload-date 20251231235959
  run tollvane_keytool provision "$(win "$src/tests/data/app-cert.pem")"
  run tollvane_keytool store INV-0001 20260105093000 "apples 3 x 1.20" \
    INV-0002 20260106101500 "pears 2 x 0.80"
  run tollvane_keytool mark INV-0001 20260107080000
}

query_answers="GetKeyVersion rc=0 len=1 4
IsPubKeyExist rc=0
IsKeyContainerValid rc=0
GetInvCount rc=0 2
GetMaxInvCount rc=0 3
GetUpLoadInvCount rc=0 1
GetAuthFileCount rc=0 2
GetFirstInvDate rc=0 len=14 '20260106101500'
GetLastInvDate rc=0 len=14 '20260106101500'
GetLastUpLoadDate rc=0 len=14 '20260107080000'"
