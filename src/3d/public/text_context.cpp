#include "vyx/3d/text_context.h"

#include "vyx/3d/font_generator.h"
#include "vyx/3d/font_manager.h"
#include "vyx/misc/debug.h"

namespace VX3D
{

CTextContext::CTextContext() = default;

CTextContext::~CTextContext() = default;

void CTextContext::init(IDriver* drv, CFontManager* fmg)
{
	vxassert(drv && fmg);
	_Driver = drv;
	_FontManager = fmg;
}

void CTextContext::setFontGenerator(const std::string& fontFileName, const std::string& fontExFileName)
{
	// The new one is made before the old one goes.
	std::unique_ptr<CFontGenerator> generator = std::make_unique<CFontGenerator>(fontFileName, fontExFileName);
	_FontGen = std::move(generator);
}

void CTextContext::computeString(const std::string& s, CComputedString& output)
{
	if (_FontManager && _FontGen)
		_FontManager->computeString(s, _FontGen.get(), _Color, _FontSize, _Driver, output, _Keep800x600Ratio);
}

void CTextContext::computeString(const VXMISC::ucstring& s, CComputedString& output)
{
	if (_FontManager && _FontGen)
		_FontManager->computeString(s, _FontGen.get(), _Color, _FontSize, _Driver, output, _Keep800x600Ratio);
}

} // namespace VX3D
