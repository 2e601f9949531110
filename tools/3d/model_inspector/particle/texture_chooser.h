// The texture editor of the particle pages: "choose texture" (a Targa file), a 25x25 preview,
// an optional "remove", and for renderers with a second stage "Multitexturing" with "Edit...",
// which opens the multi-texturing window.
#ifndef VX_MI_TEXTURE_CHOOSER_H
#define VX_MI_TEXTURE_CHOOSER_H

#include "vyx/3d/texture.h"
#include "vyx/misc/smart_ptr.h"
#include "ps_wrapper.h"

namespace VX3D
{
class CPSMultiTexturedParticle;
}

namespace VXMI
{

class CMultiTexDlg;

// The pixels of a size by size preview of a picture, as a 32-bit bitmap keeps them: blue, green,
// red, alpha.
std::vector<VXMISC::uint8> previewPixels(VXMISC::CBitmap picture, int size);
// Draws a size by size bitmap at (x, y) of dc.
void drawPreview(CDC& dc, CBitmap& bitmap, int x, int y, int size);

// The file a file texture names, empty for another texture or none.
std::string textureFileName(VX3D::ITexture* texture);
// A texture file the engine finds nowhere on its search paths: it draws the placeholder.
bool isTextureFileMissing(const std::string& name);

class CTextureChooser : public CEditAttribDlg, public IPopupNotify
{
public:
	enum
	{
		IDD = 1040
	};
	static constexpr int PreviewX = 10, PreviewY = 10, PreviewSize = 25;

	// multiTexturedParticle: null when the renderer has one stage. Neither is owned.
	explicit CTextureChooser(VX3D::CPSMultiTexturedParticle* multiTexturedParticle = nullptr,
	                         IWorkspaceNode* ownerNode = nullptr);
	~CTextureChooser() override;

	// Before init.
	void setWrapper(IPSWrapperTexture* wrapper) { _Wrapper = wrapper; }
	void enableRemoveButton(bool enabled = true) { _EnableRemoveButton = enabled; }

	void init(VXMISC::uint32 x, VXMISC::uint32 y, CWnd* parent) override;
	void enableWindow(bool enabled) override;
	void childPopupClosed(CWnd* child) override;

	// The texture shown, the preview's bytes (25x25, blue first, empty without texture), the open
	// multi-texturing window.
	VX3D::ITexture* getCurrentTexture() const { return _CurrentTexture; }
	const std::vector<VXMISC::uint8>& getPreviewBytes() const { return _PreviewBytes; }
	CMultiTexDlg* getMultiTexDlg() const { return _MultiTexDlg; }

	BOOL OnInitDialog() override;
	void DoDataExchange(CDataExchange* dx) override;
	void OnPaint();
	void OnBrowseTexture();
	void OnRemoveTexture();
	void OnEnableMultitexturing();
	void OnEditMultitexturing();
	DECLARE_MESSAGE_MAP()

private:
	void textureToBitmap();
	void releasePreview();

	IPSWrapperTexture* _Wrapper = nullptr;
	VX3D::CPSMultiTexturedParticle* _MTP;
	IWorkspaceNode* _Node;
	CMultiTexDlg* _MultiTexDlg = nullptr;
	CBitmap* _Bitmap = nullptr;
	std::vector<VXMISC::uint8> _PreviewBytes;
	VXMISC::CSmartPtr<VX3D::ITexture> _CurrentTexture;
	bool _EnableRemoveButton = false;
	CButton _MultiTexCtrl;
};

} // namespace VXMI

#endif
