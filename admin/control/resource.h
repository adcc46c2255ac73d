// Resource numbers of the control module.
#pragma once

#define IDS_SKELWICK 1
#define IDS_SKELWICK_PPG 2
#define IDS_SKELWICK_PPG_CAPTION 3
#define IDB_SKELWICK 1
#define IDD_PROPPAGE_SKELWICK 200
