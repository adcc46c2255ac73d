// The COM layer with a small control class of its own: identity and delegation of IUnknown,
// aggregation, the lock counts behind DllCanUnloadNow, allocation failures, registration from a
// key table and the windowless control's view and persistence. This program replaces the
// throwing allocation functions, through which the nothrow ones and the containers allocate, so
// that a chosen call fails and what stays allocated is counted.
#include <windows.h>

#include <gtest/gtest.h>
#include <ocidl.h>

#include <cstdlib>
#include <new>
#include <string>

#include "com/connection.h"
#include "com/control.h"
#include "com/object.h"
#include "com/outer_unknown.h"
#include "com/registry.h"
#include "com/registry_read.h"
#include "com/test_site.h"

namespace {

// Zero does double duty: it means "disarmed" and also "the armed failure has happened".
// FailEachAllocation relies on the second reading when it looks at the counter after a call.
int failCountdown = 0;  // 0: no failure; n: the n-th allocation from now fails
long liveAllocations = 0;

}  // namespace

// With failCountdown at 2, the first call lowers it to 1 and succeeds, and the second lowers it to
// 0 and throws. It then stays at 0, so allocations after the failing one succeed again, including
// those made while the error is handled.
void* operator new(std::size_t size) {
    if (failCountdown != 0 && --failCountdown == 0) throw std::bad_alloc();
    // malloc may answer a request for zero bytes with null, which would look like exhaustion here.
    // One byte gives every successful call a pointer.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    // Counted only once the memory exists, so a failed allocation leaves the balance as it was.
    ++liveAllocations;
    return p;
}

// Deleting null is legal and matches no allocation, so it must return before the count is lowered.
void operator delete(void* p) noexcept {
    if (!p) return;
    --liveAllocations;
    std::free(p);
}

// The compiler may pick the sized form for a delete. Forwarding it keeps the count and the free in
// one place, so a block is counted off once whichever form is called.
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace {

// {5B3E2F60-8C1D-4E0A-9A77-2D6C1B0F4E11}: a class of this test only.
const CLSID kTestClsid = {
    0x5b3e2f60, 0x8c1d, 0x4e0a, {0x9a, 0x77, 0x2d, 0x6c, 0x1b, 0x0f, 0x4e, 0x11}};
constexpr COLORREF kPaint = RGB(200, 10, 10);

// Joins the reference counting and delegation of CObjectRoot to the control behaviour of
// CWindowlessControl. The tests create it alone and as the inner object of an aggregate.
class CSample final : public com::CObjectRoot, public com::CWindowlessControl {
public:
    // The 0x20 comes back as the status from GetMiscStatus in AnswersAsAWindowlessObject, so the
    // two places have to change together.
    explicit CSample(IUnknown* outer) : CObjectRoot(outer), CWindowlessControl(kTestClsid, 0x20) {}
    COM_IMPLEMENT_UNKNOWN(CSample)
    static const com::InterfaceEntry* Interfaces() {
        // The pair of nulls ends the table, so new rows go above it. A third argument to CastTo
        // names the base to go through where the interface is inherited more than once: IPersist
        // is a base of both IPersistStreamInit and IPersistStorage, and a direct cast would be
        // ambiguous.
        static const com::InterfaceEntry entries[] = {
            {&IID_IOleObject, com::CastTo<CSample, IOleObject>},
            {&IID_IViewObject, com::CastTo<CSample, IViewObject>},
            {&IID_IOleWindow, com::CastTo<CSample, IOleWindow, IOleInPlaceObject>},
            {&IID_IPersistStreamInit, com::CastTo<CSample, IPersistStreamInit>},
            {&IID_IPersistStorage, com::CastTo<CSample, IPersistStorage>},
            {&IID_IPersist, com::CastTo<CSample, IPersist, IPersistStreamInit>},
            {nullptr, nullptr}};
        return entries;
    }

protected:
    // Fills exactly the rectangle it receives, so the drawing test can tell from single pixels
    // which bounds arrived here.
    void OnDraw(HDC dc, const RECT& bounds) override {
        HBRUSH brush = CreateSolidBrush(kPaint);
        FillRect(dc, &bounds, brush);
        DeleteObject(brush);
    }
};

class CSolitary final : public com::CObjectRoot, public IPersist {
public:
    // Makes CreateInstance refuse an outer object for this class, even when IID_IUnknown is asked
    // for.
    static constexpr bool kAggregatable = false;
    explicit CSolitary(IUnknown* outer) : CObjectRoot(outer) {}
    COM_IMPLEMENT_UNKNOWN(CSolitary)
    static const com::InterfaceEntry* Interfaces() {
        static const com::InterfaceEntry entries[] = {
            {&IID_IPersist, com::CastTo<CSolitary, IPersist>}, {nullptr, nullptr}};
        return entries;
    }
    STDMETHODIMP GetClassID(CLSID* clsid) override {
        *clsid = kTestClsid;
        return S_OK;
    }
};

// An outer object that counts the references its inner object's interfaces hand it.
using COuter = comtest::COuterUnknown;

// On success the caller owns one reference and has to release it. The result code is dropped, so a
// refusal shows only as nullptr.
template <class I>
I* Query(IUnknown* unknown, REFIID iid) {
    I* out = nullptr;
    return SUCCEEDED(unknown->QueryInterface(iid, reinterpret_cast<void**>(&out))) ? out : nullptr;
}

TEST(ComObject, QueryInterfaceKeepsOneIdentityAndFreesTheObject) {
    IUnknown* unknown = nullptr;
    ASSERT_EQ(S_OK, com::CreateInstance<CSample>(nullptr, IID_IUnknown,
                                                 reinterpret_cast<void**>(&unknown)));
    EXPECT_FALSE(com::ModuleCanUnload());
    IOleWindow* window = Query<IOleWindow>(unknown, IID_IOleWindow);
    ASSERT_NE(nullptr, window);
    // COM identity: asking any interface of an object for IUnknown must give the same pointer,
    // here reached by way of IOleWindow.
    IUnknown* again = Query<IUnknown>(window, IID_IUnknown);
    EXPECT_EQ(unknown, again);
    // Starts as a non-null value so that the check below proves QueryInterface cleared it on
    // refusal.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, unknown->QueryInterface(IID_IDispatch, &none));
    EXPECT_EQ(nullptr, none);
    // Three references are held by now: unknown, window and again. The refused query added none,
    // so the third Release has to return 0.
    again->Release();
    window->Release();
    EXPECT_EQ(0u, unknown->Release());
    EXPECT_TRUE(com::ModuleCanUnload());
}

TEST(ComObject, AggregatedObjectDelegatesToTheOuterUnknown) {
    COuter outer;
    void* out = nullptr;
    // An outer object must ask for IUnknown at creation, because it needs the inner object's own,
    // non-delegating unknown. Any other interface is refused although CSample can be aggregated.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, com::CreateInstance<CSample>(&outer, IID_IOleObject, &out));
    // IID_IUnknown is the permitted request, so this refusal can come only from kAggregatable.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, com::CreateInstance<CSolitary>(&outer, IID_IUnknown, &out));
    ASSERT_EQ(S_OK, com::CreateInstance<CSample>(&outer, IID_IUnknown,
                                                 reinterpret_cast<void**>(&outer.inner)));
    IPersist* persist = Query<IPersist>(outer.inner, IID_IPersist);
    ASSERT_NE(nullptr, persist);
    EXPECT_EQ(2u, outer.refs);  // the interface's reference went to the outer object
    // The query goes from persist to the outer object, which answers IUnknown with itself. This
    // raises outer.refs from 2 to 3, and the two releases below bring it back to 1.
    IUnknown* identity = Query<IUnknown>(persist, IID_IUnknown);
    EXPECT_EQ(static_cast<IUnknown*>(&outer), identity);
    identity->Release();
    persist->Release();
    EXPECT_EQ(1u, outer.refs);
    // The inner unknown keeps its own count, apart from outer.refs. Its single reference came from
    // CreateInstance, so this Release destroys the inner object.
    EXPECT_EQ(0u, outer.inner->Release());
    EXPECT_TRUE(com::ModuleCanUnload());
}

TEST(ComClassFactory, ServerLocksAndFactoriesHoldTheModule) {
    IClassFactory* factory = nullptr;
    // The first argument is the class asked for and the second the class on offer. IID_IPersist
    // merely serves as an identifier that differs from kTestClsid.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              com::GetClassObject<CSolitary>(IID_IPersist, kTestClsid, IID_IClassFactory,
                                             reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, com::GetClassObject<CSolitary>(kTestClsid, kTestClsid, IID_IClassFactory,
                                                   reinterpret_cast<void**>(&factory)));
    EXPECT_FALSE(com::ModuleCanUnload());
    factory->LockServer(TRUE);
    // The factory is gone after this, so only the server lock can still hold the module.
    factory->Release();
    EXPECT_FALSE(com::ModuleCanUnload());
    IClassFactory* second = nullptr;
    com::GetClassObject<CSolitary>(kTestClsid, kTestClsid, IID_IClassFactory,
                                   reinterpret_cast<void**>(&second));
    // The lock was taken through the first factory and is undone through another one, which works
    // only because locks are counted for the module and not for each factory.
    second->LockServer(FALSE);
    IPersist* persist = nullptr;
    ASSERT_EQ(S_OK,
              second->CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(&persist)));
    // With the lock and the factory gone, the object behind persist alone keeps the module loaded.
    second->Release();
    EXPECT_FALSE(com::ModuleCanUnload());
    CLSID clsid;
    persist->GetClassID(&clsid);
    EXPECT_TRUE(IsEqualCLSID(kTestClsid, clsid));
    persist->Release();
    EXPECT_TRUE(com::ModuleCanUnload());
}

// A class whose construction allocates: its connection points.
const IID* const kOutgoing[] = {&IID_IPropertyNotifySink, &IID_IAdviseSink, &IID_IDispatch};

class CPointed final : public com::CObjectRoot, public com::CConnectionPoints {
public:
    // The 3 must match the length of kOutgoing. It also sets the number of allocations expected
    // below, as each point is an object of its own.
    explicit CPointed(IUnknown* outer) : CObjectRoot(outer), CConnectionPoints(kOutgoing, 3) {}
    COM_IMPLEMENT_UNKNOWN(CPointed)
    static const com::InterfaceEntry* Interfaces() {
        static const com::InterfaceEntry entries[] = {
            {&IID_IConnectionPointContainer, com::CastTo<CPointed, IConnectionPointContainer>},
            {nullptr, nullptr}};
        return entries;
    }
};

// Lives on the test's stack, so Release only counts and never deletes. The public count shows
// whether a connection holds the sink: 1 is the test's own reference, 2 means one connection.
class CAdviseSink final : public IAdviseSink {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        *out = IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IAdviseSink) ? this : nullptr;
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP_(void) OnDataChange(FORMATETC*, STGMEDIUM*) override {}
    STDMETHODIMP_(void) OnViewChange(DWORD, LONG) override {}
    STDMETHODIMP_(void) OnRename(IMoniker*) override {}
    STDMETHODIMP_(void) OnSave() override {}
    STDMETHODIMP_(void) OnClose() override {}
    ULONG refs = 1;
};

// Runs call with each of its allocations failing in turn, until a run needs no more: each failed
// run answers E_OUTOFMEMORY and leaves nothing allocated; the count of failed runs.
template <typename Call>
int FailEachAllocation(Call call) {
    // A call that makes five allocations fails in runs 1 to 5. In run 6 the countdown only falls
    // from 6 to 1, the call succeeds and the result is 5.
    int failures = 0;
    for (int nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        // Taken after the trace is set up, so that memory used by the trace belongs to the
        // baseline and does not use up the countdown.
        const long live = liveAllocations;
        failCountdown = nth;
        const HRESULT hr = call();
        const bool failed = failCountdown == 0;
        // Disarmed before the checks below, because the test framework allocates too and could
        // otherwise take the failure meant for the call.
        failCountdown = 0;
        // A countdown still above zero means that the call finished with fewer than nth
        // allocations. The live count is not compared here, since a successful call may hand out
        // an object that stays.
        if (!failed) {
            EXPECT_EQ(S_OK, hr);
            return failures;
        }
        ++failures;
        EXPECT_EQ(E_OUTOFMEMORY, hr);
        EXPECT_EQ(live, liveAllocations);
    }
}

// Out of memory in a constructor, an enumeration or an advise is a result code: nothing is handed
// out or kept, and the module can unload.
TEST(ComObject, OutOfMemoryAnywhereLeavesNothing) {
    IConnectionPointContainer* container = nullptr;
    const int creating = FailEachAllocation([&] {
        HRESULT hr = com::CreateInstance<CPointed>(nullptr, IID_IConnectionPointContainer,
                                                   reinterpret_cast<void**>(&container));
        if (FAILED(hr)) {
            // Only the last run succeeds and sets container, so in every failed run it must still
            // be null.
            EXPECT_EQ(nullptr, container);
            EXPECT_TRUE(com::ModuleCanUnload());
        }
        return hr;
    });
    // One object, one list and three points make 5. It is a lower bound, so containers that
    // allocate more do not break the test.
    EXPECT_GE(creating, 5);  // the object, the list of its points and each point
    ASSERT_NE(nullptr, container);

    IEnumConnectionPoints* points = nullptr;
    const int enumerating = FailEachAllocation([&] {
        HRESULT hr = container->EnumConnectionPoints(&points);
        if (FAILED(hr)) {
            EXPECT_EQ(nullptr, points);
        }
        return hr;
    });
    EXPECT_GE(enumerating, 2);  // the enumerator and its copy of the points
    ASSERT_NE(nullptr, points);
    points->Release();

    IConnectionPoint* point = nullptr;
    ASSERT_EQ(S_OK, container->FindConnectionPoint(IID_IAdviseSink, &point));
    CAdviseSink sink;
    DWORD cookie = 0;
    const int advising = FailEachAllocation([&] {
        HRESULT hr = point->Advise(&sink, &cookie);
        if (FAILED(hr)) {
            EXPECT_EQ(0u, cookie);
            // Whatever reference Advise took on the sink before running out of memory must have
            // been returned.
            EXPECT_EQ(1u, sink.refs);
        }
        return hr;
    });
    EXPECT_EQ(1, advising);  // the list of sinks
    EXPECT_EQ(2u, sink.refs);
    EXPECT_EQ(S_OK, point->Unadvise(cookie));
    EXPECT_EQ(1u, sink.refs);
    point->Release();
    EXPECT_EQ(0u, container->Release());
    EXPECT_TRUE(com::ModuleCanUnload());
}

using comtest::KeyExists;
using comtest::ReadValue;

TEST(ComRegistry, RegistersTheTableAndRemovesOnlyTheMarkedTrees) {
    HKEY root = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\ComLayerTest", 0,
                                             nullptr, 0, KEY_ALL_ACCESS, nullptr, &root, nullptr));
    // Each row gives a key, a value name, the data and the mark for removal. Thing.1\Deep\Deeper
    // is unmarked but lies below the marked Thing.1 and goes with it, while Keep is unmarked and
    // must outlive its marked child Server.
    const com::RegistryEntry entries[] = {
        {L"Thing.1", nullptr, L"Thing Class", true},
        {L"Thing.1\\Deep\\Deeper", L"Named", L"x", false},
        {L"Keep", nullptr, nullptr, false},
        {L"Keep\\Server", nullptr, L"%MODULE%, 7", true},
    };
    // The 4 is the number of rows above and has to follow any change to the table.
    const com::ServerRegistration registration = {entries, 4, &kTestClsid, nullptr, 0, false};
    ASSERT_EQ(S_OK, com::RegisterServer(root, registration));
    EXPECT_EQ(L"Thing Class", ReadValue(root, L"Thing.1", nullptr));
    EXPECT_EQ(L"x", ReadValue(root, L"Thing.1\\Deep\\Deeper", L"Named"));
    EXPECT_EQ(com::ModulePath() + L", 7", ReadValue(root, L"Keep\\Server", nullptr));
    // The check before this one uses ModulePath on both sides, so it would pass with a wrong path.
    // This one ties the path to the test program.
    EXPECT_NE(std::wstring::npos, com::ModulePath().find(L"com_test.exe"));

    ASSERT_EQ(S_OK, com::UnregisterServer(root, registration));
    EXPECT_FALSE(KeyExists(root, L"Thing.1"));
    EXPECT_FALSE(KeyExists(root, L"Keep\\Server"));
    EXPECT_TRUE(KeyExists(root, L"Keep"));
    EXPECT_EQ(S_OK, com::UnregisterServer(root, registration));  // twice is no failure
    RegCloseKey(root);
    // Keep survives unregistration by design, so the test removes its whole subtree itself.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\ComLayerTest");
}

class ComControl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, com::CreateInstance<CSample>(nullptr, IID_IOleObject,
                                                     reinterpret_cast<void**>(&object)));
    }
    void TearDown() override {
        // The pointer is null when creation failed, since TearDown runs even then, and when a test
        // has released the object itself.
        if (object) object->Release();
    }
    IOleObject* object = nullptr;
};

TEST_F(ComControl, DrawsIntoTheBoundsItIsGiven) {
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info = {};
    // The negative height puts row 0 at the top, so the bitmap is 40 by 20 with the same
    // orientation as the bounds below.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 40, -20, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // A white ground makes pixels that Draw must not touch distinguishable from painted ones.
    PatBlt(dc, 0, 0, 40, 20, WHITENESS);
    IViewObject* view = Query<IViewObject>(object, IID_IViewObject);
    RECTL bounds = {10, 5, 30, 15};
    EXPECT_EQ(S_OK, view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds,
                               nullptr, nullptr, 0));
    EXPECT_EQ(DV_E_DVASPECT, view->Draw(DVASPECT_ICON, -1, nullptr, nullptr, nullptr, dc, &bounds,
                                        nullptr, nullptr, 0));
    EXPECT_EQ(E_INVALIDARG, view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, nullptr,
                                       nullptr, nullptr, 0));
    view->Release();
    // FillRect leaves out the right and bottom edges, so bounds of 10, 5, 30, 15 cover x 10 to 29
    // and y 5 to 14. Pixel 20, 10 is inside, 5, 10 is to the left, and 30, 15 is the first corner
    // point outside.
    EXPECT_EQ(kPaint, GetPixel(dc, 20, 10));
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, 5, 10));
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, 30, 15));
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST_F(ComControl, PersistsTheExtentInStreamsAndStorages) {
    SIZEL size = {1234, 567};
    ASSERT_EQ(S_OK, object->SetExtent(DVASPECT_CONTENT, &size));
    IPersistStreamInit* persist = Query<IPersistStreamInit>(object, IID_IPersistStreamInit);
    // IsDirty answers S_OK for changed and S_FALSE for unchanged. Both are success codes, so
    // SUCCEEDED could not tell them apart.
    EXPECT_EQ(S_OK, persist->IsDirty());
    IStream* stream = nullptr;
    // TRUE ties the memory to the stream: the last Release frees it, so the handle fetched below
    // is valid only until then.
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    ASSERT_EQ(S_OK, persist->Save(stream, TRUE));
    EXPECT_EQ(S_FALSE, persist->IsDirty());
    HGLOBAL memory;
    GetHGlobalFromStream(stream, &memory);
    // Three DWORDs of four bytes each: a fixed first word, then the width and the height of the
    // extent.
    ASSERT_EQ(12u, GlobalSize(memory));
    const DWORD* words = static_cast<const DWORD*>(GlobalLock(memory));
    EXPECT_EQ(0x0300u, words[0]);
    EXPECT_EQ(1234u, words[1]);
    EXPECT_EQ(567u, words[2]);
    GlobalUnlock(memory);

    // Resets the extent, so that the values read after Load must have come from the stream.
    persist->InitNew();
    SIZEL fresh;
    object->GetExtent(DVASPECT_CONTENT, &fresh);
    EXPECT_NE(1234, fresh.cx);
    LARGE_INTEGER start = {};
    // Saving left the position behind the 12 bytes written, and Load reads from the current
    // position.
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(S_OK, persist->Load(stream));
    object->GetExtent(DVASPECT_CONTENT, &fresh);
    EXPECT_EQ(1234, fresh.cx);
    EXPECT_EQ(567, fresh.cy);
    stream->Release();
    persist->Release();

    ILockBytes* bytes = nullptr;
    IStorage* storage = nullptr;
    ASSERT_EQ(S_OK, CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes));
    ASSERT_EQ(S_OK, StgCreateDocfileOnILockBytes(
                        bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage));
    IPersistStorage* stored = Query<IPersistStorage>(object, IID_IPersistStorage);
    ASSERT_EQ(S_OK, stored->Save(storage, TRUE));
    IStream* contents = nullptr;
    EXPECT_EQ(S_OK, storage->OpenStream(L"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                        &contents));
    // The stream was opened for exclusive use, so it has to be closed before Load can open it
    // again.
    if (contents) contents->Release();
    // A different extent, so that a Load that did nothing would be noticed.
    size = {1, 1};
    object->SetExtent(DVASPECT_CONTENT, &size);
    ASSERT_EQ(S_OK, stored->Load(storage));
    object->GetExtent(DVASPECT_CONTENT, &fresh);
    EXPECT_EQ(1234, fresh.cx);
    stored->Release();
    storage->Release();
    bytes->Release();
}

TEST_F(ComControl, AnswersAsAWindowlessObject) {
    DWORD status = 0;
    EXPECT_EQ(S_OK, object->GetMiscStatus(DVASPECT_CONTENT, &status));
    EXPECT_EQ(0x20u, status);
    IOleWindow* window = Query<IOleWindow>(object, IID_IOleWindow);
    HWND hwnd = reinterpret_cast<HWND>(1);
    EXPECT_EQ(E_FAIL, window->GetWindow(&hwnd));
    EXPECT_EQ(nullptr, hwnd);
    window->Release();
    CLSID clsid;
    EXPECT_EQ(S_OK, object->GetUserClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(kTestClsid, clsid));
    // No client site was set and none is passed, so there is nothing to activate in.
    EXPECT_EQ(E_UNEXPECTED,
              object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, nullptr, nullptr));
}

// A container site that allows in-place activation (not windowless), has no window of its own
// and records the calls.
class CSite : public comtest::CTestSite {
public:
    // With false, the base class refuses the extended and windowless site interfaces, so
    // activation arrives at OnInPlaceActivate, which is recorded here. The null window makes
    // GetWindow answer E_FAIL.
    CSite() : CTestSite(false, nullptr) { rect = {1, 2, 30, 40}; }
    STDMETHODIMP OnInPlaceActivate() override { return calls += "activate ", S_OK; }
    STDMETHODIMP OnUIActivate() override { return calls += "ui ", S_OK; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return calls += "ui-off ", S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override {
        // When destruction is what deactivates the object, its count has already run out. This
        // pair raises and lowers it again, which must not start a second destruction.
        if (object) {  // a container that looks at the object while it lets it go
            object->AddRef();
            object->Release();
        }
        return calls += "deactivate ", S_OK;
    }

    std::string calls;
    IUnknown* object = nullptr;
};

TEST_F(ComControl, ActivatesInPlaceThroughItsSiteAndLetsItGo) {
    CSite site;
    ASSERT_EQ(S_OK, object->SetClientSite(&site));
    // UI activation of an inactive object includes in-place activation, hence two calls from one
    // verb. Hiding undoes them in reverse order.
    EXPECT_EQ(S_OK, object->DoVerb(OLEIVERB_UIACTIVATE, nullptr, &site, 0, nullptr, nullptr));
    EXPECT_EQ("activate ui ", site.calls);
    EXPECT_EQ(S_OK, object->DoVerb(OLEIVERB_HIDE, nullptr, &site, 0, nullptr, nullptr));
    EXPECT_EQ("activate ui ui-off deactivate ", site.calls);
    EXPECT_EQ(S_OK, object->Close(OLECLOSE_NOSAVE));
    EXPECT_EQ(S_OK, object->SetClientSite(nullptr));
    EXPECT_EQ(1u, site.refs);  // every reference to the site was given back
}

TEST_F(ComControl, ReleasedWhileActiveItIsDestroyedOnce) {
    CSite site;
    site.object = Query<IUnknown>(object, IID_IUnknown);
    site.object->Release();  // the site's pointer holds no reference, as a weak back pointer
    ASSERT_EQ(S_OK, object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, nullptr, nullptr));
    object->Release();  // destruction deactivates, and the site's call-back comes in on the way
    // Keeps TearDown from releasing the destroyed object again.
    object = nullptr;
    EXPECT_EQ("activate deactivate ", site.calls);
    EXPECT_EQ(1u, site.refs);
    EXPECT_TRUE(com::ModuleCanUnload());  // the object count went back exactly once
}

}  // namespace
