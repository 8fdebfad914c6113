/*
 * Hands out text renderers from one replaceable factory kept in a function-local static, or a new
 * CHtmlDraw while that factory is empty.
 */
#include "ui/controls/HtmlText.h"

#include "ui/controls/HtmlDraw.h"

namespace Zeq::Ng {

namespace {

THtmlTextFactory& Factory()
{
    static THtmlTextFactory factory;
    return factory;
}

} // namespace

std::unique_ptr<IHtmlText> CreateHtmlText()
{
    if (Factory())
        return Factory()();
    return std::make_unique<CHtmlDraw>();
}

void SetHtmlTextFactory(THtmlTextFactory factory)
{
    Factory() = std::move(factory);
}

} // namespace Zeq::Ng
