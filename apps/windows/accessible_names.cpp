#include "apps/windows/accessible_names.h"

#include <commctrl.h>
#include <initguid.h>
#include <oleacc.h>

#include <iterator>

namespace zorvik::win {

namespace {

constexpr UINT_PTR kAnnotationSubclass = 1;
constexpr UINT_PTR kAlertSubclass = 2;

// The live setting of UI Automation, which the annotation service carries
// for plain windows too; the headers at hand do not declare it.
constexpr GUID kLiveSettingProperty{0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
constexpr LONG kLivePolite = 1;

IAccPropServices* propertyServices() {
  IAccPropServices* services = nullptr;
  if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                              reinterpret_cast<void**>(&services)))) {
    return nullptr;
  }
  return services;
}

// Annotations outlive their window unless they are cleared; the control
// clears its own as it is destroyed.
LRESULT CALLBACK clearOnDestroy(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
  if (message == WM_NCDESTROY) {
    if (IAccPropServices* services = propertyServices()) {
      MSAAPROPID annotated[] = {PROPID_ACC_NAME, PROPID_ACC_DESCRIPTION, PROPID_ACC_ROLE, kLiveSettingProperty};
      services->ClearHwndProps(window, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, annotated,
                               static_cast<int>(std::size(annotated)));
      services->Release();
    }
    RemoveWindowSubclass(window, clearOnDestroy, id);
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

// A dialog is made hidden and shown afterwards; an alert raised before it is
// visible would be dropped by the screen reader.
LRESULT CALLBACK alertWhenShown(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
  if (message == WM_WINDOWPOSCHANGED && (reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_SHOWWINDOW)) {
    NotifyWinEvent(EVENT_SYSTEM_ALERT, window, OBJID_CLIENT, CHILDID_SELF);
    RemoveWindowSubclass(window, alertWhenShown, id);
  } else if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(window, alertWhenShown, id);
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

// Sets the properties it is given on the control's client object; any that
// the system refuses leave the control as it was, which its window text
// still describes. Returns whether all were taken.
class Annotation {
 public:
  explicit Annotation(HWND control) : control_(control), services_(propertyServices()) {}
  ~Annotation() {
    if (!services_) return;
    if (taken_) SetWindowSubclass(control_, clearOnDestroy, kAnnotationSubclass, 0);
    services_->Release();
  }
  Annotation(const Annotation&) = delete;
  Annotation& operator=(const Annotation&) = delete;

  void text(const MSAAPROPID& property, const wchar_t* value) {
    if (services_)
      record(services_->SetHwndPropStr(control_, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, property, value));
  }
  void number(const MSAAPROPID& property, LONG value) {
    if (!services_) return;
    VARIANT variant{};
    variant.vt = VT_I4;
    variant.lVal = value;
    record(services_->SetHwndProp(control_, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, property, variant));
  }

 private:
  void record(HRESULT result) { taken_ = taken_ || SUCCEEDED(result); }

  HWND control_;
  IAccPropServices* services_;  // null: no annotation service (older systems, Wine)
  bool taken_ = false;
};

}  // namespace

void annotateName(HWND control, const wchar_t* name) { Annotation(control).text(PROPID_ACC_NAME, name); }

void nameForScreenReaders(HWND control, const wchar_t* name) {
  SetWindowTextW(control, name);
  annotateName(control, name);
}

void presentAsAlert(HWND window, const wchar_t* kind, const wchar_t* text) {
  {
    Annotation annotation(window);
    annotation.number(PROPID_ACC_ROLE, ROLE_SYSTEM_ALERT);
    annotation.text(PROPID_ACC_NAME, kind);
    annotation.text(PROPID_ACC_DESCRIPTION, text);
  }
  SetWindowSubclass(window, alertWhenShown, kAlertSubclass, 0);
}

void describe(HWND control, const wchar_t* name, const wchar_t* description) {
  Annotation annotation(control);
  annotation.text(PROPID_ACC_NAME, name);
  annotation.text(PROPID_ACC_DESCRIPTION, description);
  annotation.number(kLiveSettingProperty, kLivePolite);
}

void announceChange(HWND control, const wchar_t* name, const wchar_t* description) {
  describe(control, name, description);
  NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, control, OBJID_CLIENT, CHILDID_SELF);
  NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, control, OBJID_CLIENT, CHILDID_SELF);
  NotifyWinEvent(EVENT_OBJECT_LIVEREGIONCHANGED, control, OBJID_CLIENT, CHILDID_SELF);
}

}  // namespace zorvik::win
