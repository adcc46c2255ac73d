// Resource numbers of the server module.
#pragma once

#define IDB_TOOLBOX 102
#define IDD_CERT_CHOOSER 104
#define IDC_OK_SPARE 201
#define IDC_CERT_LIST 202
