/*
 * Sets the control's text, then lets the running work's pump, if any, take its turn.
 */
#include "app/statusline.h"

#include "app/workpump.h"
#include "platform/window/controls.h"

namespace pelrin {

void StaticStatusLine::SetText(const std::string& text)
{
    m_control->SetText(text);
    if (m_pump)
        m_pump->Pump();
}

}  // namespace pelrin
