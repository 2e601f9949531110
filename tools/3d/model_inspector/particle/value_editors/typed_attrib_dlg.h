// The five attribute dialogs of the particle value types: the scheme kinds each offers, in list
// order, the defaults of a new scheme of each kind, and the constant-value editor.
#ifndef VX_MI_TYPED_ATTRIB_DLG_H
#define VX_MI_TYPED_ATTRIB_DLG_H

#include "attrib_dlg.h"
#include "vyx/3d/ps_plane_basis.h"
#include "vyx/misc/rgba.h"

namespace VXMI
{

// float, uint32 and sint32: a default range and a bound checker copied into their range editors.
template <class T> class CAttribDlgNumber : public CAttribDlgT<T>, public CBoundChecker<T>
{
public:
	CAttribDlgNumber(const std::string& valueID, IWorkspaceNode* node, T minRange, T maxRange)
	    : CAttribDlgT<T>(valueID, node), _CstValueId(valueID), _MinRange(minRange), _MaxRange(maxRange)
	{
	}
	VXMISC::uint32 getNumScheme() const override;
	std::string getSchemeName(VXMISC::uint32 index) const override;
	CWnd* editScheme() override;
	void setCurrentScheme(VXMISC::uint32 index) override;
	VXMISC::sint32 getCurrentScheme() const override;
	CEditAttribDlg* createConstantValueDialog() override;

protected:
	// A dialog of the same kind for a nested scheme: same id, node, range and bounds.
	CAttribDlgT<T>* nested() const;
	std::string _CstValueId;
	T _MinRange, _MaxRange;
};

using CAttribDlgFloat = CAttribDlgNumber<float>;
using CAttribDlgUInt = CAttribDlgNumber<VXMISC::uint32>;
using CAttribDlgInt = CAttribDlgNumber<VXMISC::sint32>;

// Colours and plane bases: values without a range, each with its own scheme kinds.
template <class T> class CAttribDlgOf : public CAttribDlgT<T>
{
public:
	CAttribDlgOf(const std::string& valueID, IWorkspaceNode* node) : CAttribDlgT<T>(valueID, node) {}
	VXMISC::uint32 getNumScheme() const override;
	std::string getSchemeName(VXMISC::uint32 index) const override;
	CWnd* editScheme() override;
	void setCurrentScheme(VXMISC::uint32 index) override;
	VXMISC::sint32 getCurrentScheme() const override;
	CEditAttribDlg* createConstantValueDialog() override;

protected:
	// The value id of the nested dialogs of its scheme editors: empty.
	std::string _CstValueId;
};

using CAttribDlgRGBA = CAttribDlgOf<VXMISC::CRGBA>;
using CAttribDlgPlaneBasis = CAttribDlgOf<VX3D::CPlaneBasis>;

} // namespace VXMI

#endif
