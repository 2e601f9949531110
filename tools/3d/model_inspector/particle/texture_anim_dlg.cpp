/*
 * Edits the texture of a particle either as one texture or as a group played through an index.
 * Whether the particle has a texture group decides which: with one, setupDlg shows an index
 * editor, without one a texture chooser. Switching the animation box changes the particle first,
 * then destroys the old editor and builds the other. The group's list is edited in a modal
 * gradient dialog, which calls back into the gradient interface to copy, delete, draw and replace
 * textures. Such edits take the list out of the group, change it and hand it back whole.
 */
#include "texture_anim_dlg.h"

#include <cstring>
#include <vector>

#include "multi_tex_dlg.h"
#include "texture_chooser.h"
#include "vyx/3d/ps_particle_basic.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/texture_mem.h"
#include "vyx/3d/texture_grouped.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/mem_stream.h"

using namespace VXMISC;
using VX3D::CTextureGrouped;
using VX3D::ITexture;

namespace VXMI
{

namespace
{
// The group's textures, in order.
std::vector<CSmartPtr<ITexture>> groupTextures(const CTextureGrouped& group)
{
	// The smart pointers hold the textures while a caller changes the list; the group sees nothing
	// of it until setGroupTextures.
	std::vector<CSmartPtr<ITexture>> textures(group.getNbTextures());
	if (!textures.empty())
		group.getTextures(textures.data());
	return textures;
}

// The group takes the list, refusing textures that differ by size or format.
void setGroupTextures(CTextureGrouped& group, const std::vector<CSmartPtr<ITexture>>& textures)
{
	std::vector<ITexture*> raw;
	raw.reserve(textures.size());
	for (const auto& t : textures)
		raw.push_back(t);
	group.setTextures(raw.data(), uint(raw.size()), true);
}

// Size and format can be compared, and a preview drawn, once the pixels exist, so the callers run
// this first. Pixels made here are left in the texture.
void generateIfNeeded(ITexture& tex)
{
	if (!tex.goodGenerate())
	{
		tex.doGenerate(false);
		tex.validateGenerateFlag();
	}
}
} // namespace

// --------------------------------------------------------------------------------------------

ITexture* CTextureAnimDlg::CTextureWrapper::get()
{
	return P->getTexture();
}

void CTextureAnimDlg::CTextureWrapper::set(ITexture* texture)
{
	P->setTexture(texture);
}

sint32 CTextureAnimDlg::CTextureIndexWrapper::get() const
{
	return P->getTextureIndex();
}

void CTextureAnimDlg::CTextureIndexWrapper::set(const sint32& index)
{
	P->setTextureIndex(index);
}

VX3D::CPSAttribMaker<sint32>* CTextureAnimDlg::CTextureIndexWrapper::getScheme() const
{
	return P->getTextureIndexScheme();
}

void CTextureAnimDlg::CTextureIndexWrapper::setScheme(VX3D::CPSAttribMaker<sint32>* scheme)
{
	P->setTextureIndexScheme(scheme);
}

// --------------------------------------------------------------------------------------------

ITexture* CTextureAnimDlg::CGradientInterface::CTextureWrapper::get()
{
	vxassertmsg(P, ("P"));
	vxassertmsg(P && P->getTextureGroup(), ("P->getTextureGroup()"));
	if (!P || !P->getTextureGroup())
		return nullptr;
	const auto textures = groupTextures(*P->getTextureGroup());
	return Pos < textures.size() ? static_cast<ITexture*>(textures[Pos]) : nullptr;
}

void CTextureAnimDlg::CGradientInterface::CTextureWrapper::set(ITexture* texture)
{
	vxassertmsg(P, ("P"));
	vxassertmsg(P && P->getTextureGroup(), ("P->getTextureGroup()"));
	if (!P || !P->getTextureGroup())
		return;
	CTextureGrouped& group = *P->getTextureGroup();
	auto textures = groupTextures(group);
	if (Pos >= textures.size())
		return;
	// Holds the texture until the end of the call, so one that is refused below and has no other
	// holder is freed on return.
	CSmartPtr<ITexture> keep = texture;
	// A group of one takes a texture of any size or format, and null skips the test. With a first
	// texture of 64 by 64 in a group of three, one of 32 by 32 is refused at position 0 as well.
	if (textures.size() > 1 && texture)
	{
		// Always against the first texture, also when it is the one replaced.
		ITexture& first = *textures[0];
		generateIfNeeded(first);
		generateIfNeeded(*texture);
		if (first.getWidth() != texture->getWidth() || first.getHeight() != texture->getHeight())
		{
			::MessageBoxA(nullptr, "All textures must have the same size !", "error", MB_OK);
			return;
		}
		if (first.getPixelFormat() != texture->getPixelFormat())
		{
			::MessageBoxA(nullptr, "All textures must have the same pixel format !", "error", MB_OK);
			return;
		}
	}
	textures[Pos] = texture;
	setGroupTextures(group, textures);
	if (GradDlg)
		GradDlg->invalidateGrad();
}

CEditAttribDlg* CTextureAnimDlg::CGradientInterface::createDialog(uint32 index, CValueGradientDlg* grad,
                                                                  IWorkspaceNode* node)
{
	auto* chooser = new CTextureChooser(nullptr, node);
	// The one wrapper is pointed at the row being edited, so a chooser opened earlier would from
	// now on use this position too.
	TW.P = P;
	// Dlg is set once OnChooseTextures has built the dialog; until then the pointer passed in is
	// used.
	TW.GradDlg = Dlg ? Dlg : grad;
	TW.Pos = index;
	TW.WorkspaceNode = node;
	chooser->setWrapper(&TW);
	return chooser;
}

void CTextureAnimDlg::CGradientInterface::modifyGradient(TAction action, uint32 index)
{
	vxassertmsg(P, ("P"));
	vxassertmsg(P && P->getTextureGroup(), ("P->getTextureGroup()"));
	if (!P || !P->getTextureGroup())
		return;
	CTextureGrouped& group = *P->getTextureGroup();
	auto textures = groupTextures(group);
	// A texture of any kind, copied through its own file form; one made in memory, which has
	// none, by its bytes.
	auto copyOf = [](const CSmartPtr<ITexture>& t) -> CSmartPtr<ITexture>
	{
		if (auto* mem = dynamic_cast<VX3D::CTextureMem*>(static_cast<ITexture*>(t)))
		{
			// The bytes are duplicated, so the copy does not share the source's buffer. The length
			// test keeps memcpy from being given a null pointer for an empty texture.
			auto* data = new uint8[mem->getLength()];
			if (mem->getLength())
				std::memcpy(data, mem->getPointer(), mem->getLength());
			auto* copy = new VX3D::CTextureMem(data, mem->getLength(), true, mem->isFile(), mem->getImageWidth(),
			                                   mem->getImageHeight(), mem->getImageFormat());
			copy->setAllowDegradation(mem->allowDegradation());
			copy->setWrapS(mem->getWrapS());
			copy->setWrapT(mem->getWrapT());
			copy->setFilterMode(mem->getMagFilter(), mem->getMinFilter());
			copy->setUploadFormat(mem->getUploadFormat());
			if (mem->supportSharing())
				copy->setShareName(mem->getShareName());
			return copy;
		}
		// Writes the texture to memory, turns the stream round and reads it back into an empty
		// pointer, which yields a separate object. The second pointer, source, is there because t
		// is const and serialTexture also writes to its argument when reading.
		CSmartPtr<ITexture> source = t, copy;
		CMemStream stream;
		VX3D::serialTexture(stream, source);
		stream.switchMode();
		VX3D::serialTexture(stream, copy);
		return copy;
	};
	switch (action)
	{
		// The new last texture is a copy of the old last one: A, B becomes A, B, B. An empty group
		// has nothing to copy and stays empty.
		case Add:
			if (!textures.empty())
				textures.push_back(copyOf(textures.back()));
			break;
		// The copy goes in front of its source: index 1 in A, B puts the copy between them.
		case Insert:
			if (index < textures.size())
				textures.insert(textures.begin() + index, copyOf(textures[index]));
			break;
		case Delete:
			if (index < textures.size())
				textures.erase(textures.begin() + index);
			break;
		default:
			break;
	}
	setGroupTextures(group, textures);
}

void CTextureAnimDlg::CGradientInterface::displayValue(CDC* dc, uint32 index, sint32 x, sint32 y)
{
	if (!P || !P->getTextureGroup())
		return;
	const auto textures = groupTextures(*P->getTextureGroup());
	if (index >= textures.size() || !textures[index])
		return;
	ITexture& tex = *textures[index];
	generateIfNeeded(tex);
	const std::vector<uint8> bytes = previewPixels(tex, 20);
	::CBitmap bitmap;
	bitmap.CreateBitmap(20, 20, 1, 32, bytes.data());
	drawPreview(*dc, bitmap, x + 20, y + 10, 20);
}

uint32 CTextureAnimDlg::CGradientInterface::getSchemeSize() const
{
	vxassertmsg(P && P->getTextureGroup(), ("P->getTextureGroup()"));
	return P && P->getTextureGroup() ? P->getTextureGroup()->getNbTextures() : 0;
}

void CTextureAnimDlg::CGradientInterface::setNbSteps(uint32)
{
	// getNbSteps is fixed at 1, so a request to change it is a programming error.
	vxassertmsg(false, ("false"));
}

// --------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CTextureAnimDlg, CDialog)
ON_BN_CLICKED(1139, &CTextureAnimDlg::OnEnableTextureAnim)
ON_BN_CLICKED(1140, &CTextureAnimDlg::OnChooseTextures)
ON_BN_CLICKED(1291, &CTextureAnimDlg::OnMultitexturing)
ON_BN_CLICKED(1288, &CTextureAnimDlg::OnEditMultitexturing)
END_MESSAGE_MAP()

CTextureAnimDlg::CTextureAnimDlg(CParticleWorkspace::CNode* ownerNode, VX3D::CPSTexturedParticle* p,
                                 VX3D::CPSMultiTexturedParticle* multiTexturedParticle)
    : CDialog(IDD), _EditedParticle(p), _MTP(multiTexturedParticle), _Node(ownerNode)
{
	vxassertmsg(p, ("p"));
	m_EnableTextureAnim = p && p->getTextureGroup() ? TRUE : FALSE;
	_TextureWrapper.P = p;
	_TextureWrapper.WorkspaceNode = ownerNode;
	_TextureIndexWrapper.P = p;
	_GradientInterface.P = p;
}

CTextureAnimDlg::~CTextureAnimDlg()
{
	// The child windows go first: the editors were given the addresses of wrappers that are
	// members here, and members are destroyed after this body.
	destroyPopup(_MultiTexDlg);
	_MultiTexDlg = nullptr;
	cleanCtrl();
}

void CTextureAnimDlg::DoDataExchange(CDataExchange* dx)
{
	CDialog::DoDataExchange(dx);
	int check = m_EnableTextureAnim ? 1 : 0;
	DDX_Check(dx, 1139, check);
	m_EnableTextureAnim = check ? TRUE : FALSE;
	check = m_MultiTexture ? 1 : 0;
	DDX_Check(dx, 1291, check);
	m_MultiTexture = check ? TRUE : FALSE;
}

void CTextureAnimDlg::init(uint32 x, uint32 y, CWnd* parent)
{
	Create(IDD, parent);
	CRect client;
	GetClientRect(&client);
	MoveWindow(int(x), int(y), client.Width(), client.Height());
	setupDlg();
	if (!_MTP)
		for (int id : {1291, 1288, 1292})
			GetDlgItem(id)->ShowWindow(SW_HIDE);
	ShowWindow(SW_SHOW);
}

void CTextureAnimDlg::cleanCtrl()
{
	destroyPopup(_TextureChooser);
	_TextureChooser = nullptr;
	destroyPopup(_TextureIndexDialog);
	_TextureIndexDialog = nullptr;
}

// When the mode changes, cleanCtrl has to run before this: the index editor is built just if its
// pointer is null, and the chooser branch sets its pointer without looking at the old one.
void CTextureAnimDlg::setupDlg()
{
	if (!_EditedParticle)
		return;
	if (CTextureGrouped* group = _EditedParticle->getTextureGroup())
	{
		if (!_TextureIndexDialog)
		{
			// Four textures give the range 0 to 3; an empty group gives -1, which is raised to 0.
			const sint32 last = sint32(group->getNbTextures()) - 1;
			_TextureIndexDialog = new CAttribDlgInt("TEXTURE_INDEX", _Node, 0, last < 0 ? 0 : last);
			// The next group's count gives its own range, unless the user chose one.
			_TextureIndexDialog->setDefaultRangeFromObject(true);
			_TextureIndexDialog->setWrapper(&_TextureIndexWrapper);
			_TextureIndexDialog->setSchemeWrapper(&_TextureIndexWrapper);
			// Loaded once and kept, since the index editor can be rebuilt many times with the same
			// handle.
			if (!_IndexBitmap.m_hObject)
				_IndexBitmap.LoadBitmap(1058);
			_TextureIndexDialog->init(HBITMAP(_IndexBitmap.m_hObject), 0, 30, this);
			GetDlgItem(1140)->EnableWindow(TRUE);
		}
		if (_MTP)
		{
			m_MultiTexture = _MTP->isMultiTextureEnabled() ? TRUE : FALSE;
			GetDlgItem(1288)->EnableWindow(m_MultiTexture);
			GetDlgItem(1291)->EnableWindow(TRUE);
		}
	}
	else
	{
		_TextureChooser = new CTextureChooser(_MTP, _Node);
		_TextureChooser->setWrapper(&_TextureWrapper);
		_TextureChooser->init(0, uint32(VXUI::fontPixelsY(30)), this);
		GetDlgItem(1140)->EnableWindow(FALSE);
		if (_MTP)
		{
			m_MultiTexture = FALSE;
			GetDlgItem(1291)->EnableWindow(FALSE);
			GetDlgItem(1288)->EnableWindow(FALSE);
		}
	}
	// Sends m_MultiTexture, which may have changed above, to its box.
	UpdateData(FALSE);
}

void CTextureAnimDlg::OnEnableTextureAnim()
{
	UpdateData(TRUE);
	if (!_EditedParticle)
		return;
	if (m_EnableTextureAnim)
	{
		// With one blank texture in the group, Add has something to copy; in an empty group it
		// does nothing.
		CSmartPtr<ITexture> blank = new VX3D::CTextureFile;
		auto* group = new CTextureGrouped;
		ITexture* list[1] = {blank};
		group->setTextures(list, 1, true);
		_EditedParticle->setTextureGroup(group);
		_EditedParticle->setTextureIndex(0);
	}
	else
		_EditedParticle->setTexture(nullptr);
	// The editor on show may belong to the former mode, and setupDlg chooses again by whether the
	// particle now has a group.
	cleanCtrl();
	setupDlg();
	if (_Node)
		_Node->setModified(true);
}

void CTextureAnimDlg::OnChooseTextures()
{
	if (!_EditedParticle || !_EditedParticle->getTextureGroup())
		return;
	_GradientInterface.P = _EditedParticle;
	CValueGradientDlg gd(&_GradientInterface, _Node, false, this, nullptr, false, 1);
	// The dialog lives on the stack and DoModal returns when it closes, so the pointer is valid
	// for that span and is cleared right after.
	_GradientInterface.Dlg = &gd;
	gd.DoModal();
	_GradientInterface.Dlg = nullptr;
}

void CTextureAnimDlg::OnMultitexturing()
{
	UpdateData(TRUE);
	if (!_MTP)
		return;
	_MTP->enableMultiTexture(m_MultiTexture != FALSE);
	cleanCtrl();
	setupDlg();
	if (_Node)
		_Node->setModified(true);
}

void CTextureAnimDlg::OnEditMultitexturing()
{
	if (!_MTP || _MultiTexDlg)
		return;
	// The page stays disabled until childPopupClosed sees this window close; the test above keeps
	// a second one from opening.
	enableWindow(false);
	_MultiTexDlg = new CMultiTexDlg(_Node, _MTP, this, this);
	_MultiTexDlg->init(this);
}

void CTextureAnimDlg::enableWindow(bool enabled)
{
	if (!m_hWnd)
		return;
	const BOOL on = enabled ? TRUE : FALSE;
	if (_TextureChooser)
		_TextureChooser->enableWindow(enabled);
	// Enabling the page does not switch on each button: this one also needs animation, and the
	// edit button below needs multitexturing to be on.
	GetDlgItem(1140)->EnableWindow(enabled && m_EnableTextureAnim ? TRUE : FALSE);
	GetDlgItem(1139)->EnableWindow(on);
	if (_MTP)
	{
		GetDlgItem(1291)->EnableWindow(on);
		GetDlgItem(1288)->EnableWindow(enabled && _MTP->isMultiTextureEnabled() ? TRUE : FALSE);
	}
	if (_TextureIndexDialog)
		_TextureIndexDialog->enableWindow(enabled);
	// Disabling a parent blocks input to its children but does not grey them, hence the separate
	// calls above.
	EnableWindow(on);
}

void CTextureAnimDlg::childPopupClosed(CWnd* child)
{
	if (destroyClosedPopup(child, _MultiTexDlg))
		enableWindow(true);
}

} // namespace VXMI
