/*
 * Shows one texture as a small preview and lets the user browse for another or remove it. The
 * texture is reached through a wrapper, so the same dialog can edit a particle's single texture or
 * one of a group. The wrapper has to be set before init, because creating the window reads the
 * texture and builds the preview bitmap that OnPaint draws. Browsing and removing update the held
 * texture, write it to the wrapper and rebuild the preview. With a multi-textured particle, a box
 * and a button also switch and edit multitexturing, and the chooser is disabled while that window
 * is open.
 */
#include "texture_chooser.h"
#include "file_dialog.h"

#include <algorithm>
#include <cstring>

#include "multi_tex_dlg.h"
#include "vyx/3d/ps_particle_basic.h"
#include "vyx/3d/texture_bump.h"
#include "vyx/3d/texture_file.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/common.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/path.h"

using namespace VXMISC;

namespace VXMI
{

// The picture is taken by value because it is converted and resampled in place.
std::vector<VXMISC::uint8> previewPixels(VXMISC::CBitmap picture, int size)
{
	picture.convertToType(VXMISC::CBitmap::RGBA);
	picture.resample(size, size);
	const auto& pixels = picture.getPixels(0);
	std::vector<VXMISC::uint8> bytes(pixels.getPtr(), pixels.getPtr() + pixels.size());
	// Makes the buffer exactly size * size * 4 bytes, 1600 for a size of 20, because CreateBitmap
	// reads that many whatever the resampling left.
	bytes.resize(size_t(size) * size_t(size) * 4, 0);
	// A 32-bit bitmap keeps blue first.
	for (size_t i = 0; i + 3 < bytes.size(); i += 4)
		std::swap(bytes[i], bytes[i + 2]);
	return bytes;
}

void drawPreview(CDC& dc, ::CBitmap& bitmap, int x, int y, int size)
{
	CDC memory;
	memory.CreateCompatibleDC(&dc);
	::CBitmap* old = memory.SelectObject(&bitmap);
	dc.BitBlt(x, y, size, size, &memory, 0, 0, SRCCOPY);
	// A bitmap still selected into a device context cannot be selected into another, so the
	// caller's bitmap is freed for the next paint.
	memory.SelectObject(old);
}

BEGIN_MESSAGE_MAP(CTextureChooser, CEditAttribDlg)
ON_WM_PAINT()
ON_BN_CLICKED(1104, &CTextureChooser::OnBrowseTexture)
ON_BN_CLICKED(1105, &CTextureChooser::OnRemoveTexture)
ON_BN_CLICKED(1290, &CTextureChooser::OnEnableMultitexturing)
ON_BN_CLICKED(1106, &CTextureChooser::OnEditMultitexturing)
END_MESSAGE_MAP()

CTextureChooser::CTextureChooser(VX3D::CPSMultiTexturedParticle* multiTexturedParticle, IWorkspaceNode* ownerNode)
    : CEditAttribDlg(IDD), _MTP(multiTexturedParticle), _Node(ownerNode)
{
}

CTextureChooser::~CTextureChooser()
{
	// This window was given the chooser to report back to, so it goes while the chooser is still
	// whole.
	destroyPopup(_MultiTexDlg);
	_MultiTexDlg = nullptr;
	releasePreview();
	_CurrentTexture = nullptr;
}

void CTextureChooser::DoDataExchange(CDataExchange* dx)
{
	CEditAttribDlg::DoDataExchange(dx);
	DDX_Control(dx, 1290, _MultiTexCtrl);
}

void CTextureChooser::init(uint32 x, uint32 y, CWnd* parent)
{
	createAt(int(x), int(y), parent);
	if (!m_hWnd)
		return;
	if (!_EnableRemoveButton)
		GetDlgItem(1105)->ShowWindow(SW_HIDE);
	if (_MTP)
	{
		_MultiTexCtrl.SetCheck(_MTP->isMultiTextureEnabled() ? BST_CHECKED : BST_UNCHECKED);
		GetDlgItem(1106)->EnableWindow(_MTP->isMultiTextureEnabled() ? TRUE : FALSE);
	}
	else
	{
		for (int id : {1106, 1290, 1292})
			GetDlgItem(id)->ShowWindow(SW_HIDE);
	}
	ShowWindow(SW_SHOW);
}

BOOL CTextureChooser::OnInitDialog()
{
	CEditAttribDlg::OnInitDialog();
	vxassertmsg(_Wrapper, ("_Wrapper"));
	_CurrentTexture = _Wrapper ? _Wrapper->get() : nullptr;
	textureToBitmap();
	return TRUE;
}

void CTextureChooser::releasePreview()
{
	delete _Bitmap;
	_Bitmap = nullptr;
	_PreviewBytes.clear();
}

void CTextureChooser::textureToBitmap()
{
	// Dropped first, so that a null texture leaves no bitmap and OnPaint draws none.
	releasePreview();
	if (!_CurrentTexture)
	{
		if (m_hWnd)
			Invalidate();
		return;
	}
	VX3D::ITexture* tex = _CurrentTexture;
	// For a bump texture that has a height map, the preview shows the height map.
	if (auto* bump = dynamic_cast<VX3D::CTextureBump*>(tex); bump && bump->getHeightMap())
		tex = bump->getHeightMap();
	// Pixels that were there before belong to their users (a renderer, a driver upload): only
	// those generated here are released again.
	const bool generatedHere = !tex->goodGenerate();
	if (generatedHere)
	{
		tex->doGenerate(false);
		tex->validateGenerateFlag();
	}
	// The copy is taken before the release, which drops the pixels it is made from.
	VXMISC::CBitmap copy = *tex;
	if (generatedHere)
		tex->release();
	_PreviewBytes = previewPixels(std::move(copy), PreviewSize);
	_Bitmap = new ::CBitmap;
	_Bitmap->CreateBitmap(PreviewSize, PreviewSize, 1, 32, _PreviewBytes.data());
	if (m_hWnd)
		Invalidate();
}

// Empty for null and for textures of a kind other than CTextureFile; OnPaint then draws no
// caption.
std::string textureFileName(VX3D::ITexture* texture)
{
	auto* file = dynamic_cast<VX3D::CTextureFile*>(texture);
	return file ? file->getFileName() : std::string();
}

// An empty name does not count as missing, since there is no file to look for.
bool isTextureFileMissing(const std::string& name)
{
	return !name.empty() && CPath::lookup(name, false, false).empty();
}

void CTextureChooser::OnPaint()
{
	CPaintDC dc(this);
	if (_Bitmap)
		drawPreview(dc, *_Bitmap, PreviewX, PreviewY, PreviewSize);
	// The texture's name under the preview, and whether it is missing: the renderer then draws
	// the placeholder. Left of "remove" while that shows, else beside the preview.
	const std::string name = textureFileName(_CurrentTexture);
	if (name.empty())
		return;
	CRect client;
	GetClientRect(&client);
	CRect box(PreviewX - 6, PreviewY + PreviewSize + 3, client.right - 2, client.bottom);
	// Ends the caption 2 pixels left of a visible control that starts right of the box's left edge
	// and above its bottom: a control at 120 gives a right edge of 118 at most.
	for (int id : {1105, 1292})
		if (CWnd* w = GetDlgItem(id); w && w->IsWindowVisible())
		{
			CRect r;
			w->GetWindowRect(&r);
			ScreenToClient(&r);
			if (r.top < box.bottom && r.left > box.left)
				box.right = std::min<LONG>(box.right, r.left - 2);
		}
	dc.SetBkMode(TRANSPARENT);
	const bool missing = isTextureFileMissing(name);
	dc.SetTextColor(missing ? RGB(192, 0, 0) : RGB(0, 0, 0));
	// DT_NOPREFIX draws an ampersand in a file name as it is; otherwise it would underline the
	// next letter.
	dc.DrawText((missing ? name + " missing" : name).c_str(), &box, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
}

void CTextureChooser::OnBrowseTexture()
{
	std::string initial = "*.tga", folder;
	if (_Wrapper)
		if (auto* file = dynamic_cast<VX3D::CTextureFile*>(_Wrapper->get()); file)
		{
			initial = file->getFileName();
			// In the folder where the texture is found, its name selected there.
			const std::string found = CPath::lookup(initial, false, false);
			if (!found.empty())
				folder = CFile::getPath(found);
		}
	// Every kind of picture the engine reads.
	CFileAsk ask{".tga", initial.c_str(), 0,
	             "All Texture Files (*.tga;*.png;*.dds;*.jpg;*.jpeg)|*.tga;*.png;*.dds;*.jpg;*.jpeg|"
	             "Targa Files (*.tga)|*.tga|PNG Files (*.png)|*.png|DDS Files (*.dds)|*.dds|"
	             "Jpeg Files (*.jpg;*.jpeg)|*.jpg;*.jpeg|All Files (*.*)|*.*||"};
	// InitialDir points into folder, so folder must live until the call returns.
	ask.InitialDir = folder.empty() ? nullptr : folder.c_str();
	const auto picked = askFileToOpen(this, ask);
	if (!picked)
		return;
	const std::string& path = *picked;
	// A name that names no file would become the engine's placeholder without a word.
	if (!CFile::fileExists(path))
	{
		::MessageBoxA(m_hWnd, EPathNotFound(path).what(), "error loading texture", MB_OK);
		return;
	}
	// The texture is made from the bare file name, so its folder has to be on the search path
	// first: picking textures/fire.png adds textures and then creates fire.png.
	CPath::addSearchPath(CFile::getPath(path), false, true, nullptr);
	try
	{
		VX3D::ITexture* tex = new VX3D::CTextureFile(CFile::getFilename(path));
		_CurrentTexture = tex;
		if (_Wrapper)
			_Wrapper->setAndUpdateModifiedFlag(tex);
		textureToBitmap();
	}
	catch (const Exception& e)
	{
		::MessageBoxA(m_hWnd, e.what(), "error loading texture", MB_OK);
	}
}

void CTextureChooser::OnRemoveTexture()
{
	// With nothing to remove, the wrapper is left alone and no change is recorded.
	if (!_CurrentTexture)
		return;
	// The texture's pixels go with its last holder.
	_CurrentTexture = nullptr;
	if (_Wrapper)
		_Wrapper->setAndUpdateModifiedFlag(nullptr);
	textureToBitmap();
	Invalidate();
}

void CTextureChooser::OnEnableMultitexturing()
{
	if (!_MTP)
		return;
	_MTP->enableMultiTexture(_MultiTexCtrl.GetCheck() == BST_CHECKED);
	// The button follows what the particle reports, not the state of the box.
	GetDlgItem(1106)->EnableWindow(_MTP->isMultiTextureEnabled() ? TRUE : FALSE);
	if (_Node)
		_Node->setModified(true);
}

void CTextureChooser::OnEditMultitexturing()
{
	vxassertmsg(_MTP, ("_MTP"));
	if (!_MTP || _MultiTexDlg)
		return;
	// Disabled before the window opens; childPopupClosed enables the chooser again.
	enableWindow(false);
	_MultiTexDlg = new CMultiTexDlg(_Node, _MTP, this, this);
	_MultiTexDlg->init(this);
}

void CTextureChooser::enableWindow(bool enabled)
{
	if (!m_hWnd)
		return;
	const BOOL on = enabled ? TRUE : FALSE;
	GetDlgItem(1104)->EnableWindow(on);
	GetDlgItem(1105)->EnableWindow(on);
	if (_MTP)
	{
		_MultiTexCtrl.EnableWindow(on);
		// On enabling, the edit button comes back just if multitexturing is on.
		GetDlgItem(1106)->EnableWindow(enabled && _MTP->isMultiTextureEnabled() ? TRUE : FALSE);
	}
	EnableWindow(on);
}

void CTextureChooser::childPopupClosed(CWnd* child)
{
	if (destroyClosedPopup(child, _MultiTexDlg))
		enableWindow(true);
}

} // namespace VXMI
