#pragma once
// A view host without a window, for views that tests and benchmarks draw off screen: a fixed
// client size; invalidation, tooltips, messages and later tasks go nowhere.

#include "view/CADViewEx.h"

#include <functional>
#include <string>

namespace testsupport {

class CNullViewHost final : public CViewHost {
public:
    explicit CNullViewHost(SPoint2 size) : m_size(size) {}
    void Invalidate() override {}
    SPoint2 GetClientSize() const override { return m_size; }
    void SetScrollStyle(bool, bool) override {}
    void DeactivateTooltip() override {}
    void ShowTooltip(const std::string&) override {}
    bool TrackMouseLeave() override { return true; }
    void ShowMessage(const CString&) override {}
    void RunLater(std::function<void()>) override {}

private:
    SPoint2 m_size;
};

} // namespace testsupport
