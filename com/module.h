// Module-wide state of an in-process COM server: the lock counts behind DllCanUnloadNow, the
// module handle and path, and the type library the module carries.
#pragma once

#include <windows.h>

#include <oaidl.h>

#include <string>

namespace com {

// The module (DLL or program) that this code is linked into.
HINSTANCE ModuleInstance();
// Full path of that module; empty when it cannot be read.
std::wstring ModulePath();

// Object count: every live COM object of the module holds one.
void AddObjectLock();
void ReleaseObjectLock();
// Server locks from IClassFactory::LockServer.
void AddServerLock();
void ReleaseServerLock();
// True when neither count holds the module (the answer of DllCanUnloadNow). When it is true the
// cached type library is dropped as well, so nothing of the module outlives the unload.
bool ModuleCanUnload();

// Type information of an interface or class described in the module's type-library resource 1.
// The library is loaded once and cached. *info receives an added reference.
HRESULT GetModuleTypeInfo(REFGUID guid, ITypeInfo** info);

}  // namespace com
