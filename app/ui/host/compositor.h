// Whether a compositing manager runs, so that top-level windows can have
// per-pixel transparency. Without one, pop-ups fall back to a shaped window.
#pragma once

namespace vantrel::ui {

bool CompositorRunning();

}  // namespace vantrel::ui
