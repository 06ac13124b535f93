#include "app/statusline.h"

#include "platform/window/controls.h"

namespace pelrin {

void StaticStatusLine::SetText(const std::string& text)
{
    m_control->SetText(text);
}

}  // namespace pelrin
