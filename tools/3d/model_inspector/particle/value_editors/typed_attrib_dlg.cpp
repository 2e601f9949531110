#include "typed_attrib_dlg.h"

#include <iterator>

#include "basis_edit.h"
#include "color_edit.h"
#include "curve_edit.h"
#include "spinner_follow_path.h"
#include "nested_scheme_dlg.h"
#include "value_blender_dlg.h"
#include "value_gradient_dlg.h"
#include "vyx/3d/ps_color.h"
#include "vyx/3d/ps_float.h"
#include "vyx/3d/ps_int.h"
#include "vyx/3d/ps_plane_basis_maker.h"

using namespace VXMISC;
using namespace VX3D;

namespace VXMI
{

namespace
{
// The scheme classes of a numeric type, in list order.
template <class T> struct CKinds;
template <> struct CKinds<float>
{
	using Blender = CPSFloatBlender;
	using Gradient = CPSFloatGradient;
	using Memory = CPSFloatMemory;
	using BinOp = CPSFloatBinOp;
	static constexpr const char* Names[5] = {"value blender", "values gradient", "curve", "value computed from emitter",
	                                         "binary operator"};
	static constexpr bool HasCurve = true;
	static constexpr const char* BlenderSuffix = "%%FLOAT_BLENDER";
	static constexpr const char* GradientSuffix = "%%FLOAT GRADIENT";
};
template <> struct CKinds<uint32>
{
	using Blender = CPSUIntBlender;
	using Gradient = CPSUIntGradient;
	using Memory = CPSUIntMemory;
	using BinOp = CPSUIntBinOp;
	static constexpr const char* Names[4] = {"value blender", "values gradient", "values computed from emitter",
	                                         "binary operator"};
	static constexpr bool HasCurve = false;
	static constexpr const char* BlenderSuffix = "%%UINT_BLENDER";
	static constexpr const char* GradientSuffix = "%%UINT GRADIENT";
};
template <> struct CKinds<sint32>
{
	using Blender = CPSIntBlender;
	using Gradient = CPSIntGradient;
	using Memory = CPSIntMemory;
	using BinOp = CPSIntBinOp;
	static constexpr const char* Names[4] = {"value exact blender", "values gradient", "values computed from emitter",
	                                         "binary operator"};
	static constexpr bool HasCurve = false;
	static constexpr const char* BlenderSuffix = "%%INT_BLENDER";
	static constexpr const char* GradientSuffix = "%%INT GRADIENT";
};

template <class T> constexpr uint32 kindCount()
{
	return uint32(std::size(CKinds<T>::Names));
}

template <class S, class T> bool is(const CPSAttribMaker<T>* scheme)
{
	return scheme && dynamic_cast<const S*>(scheme) != nullptr;
}

template <class T> CPSAttribMaker<T>* blender(T from, T to)
{
	auto* b = new typename CKinds<T>::Blender;
	b->getFunctor().setValues(from, to);
	return b;
}
} // namespace

namespace
{
// The gradient dialog over a client it owns, opened by an attribute dialog.
template <class T> CWnd* openGradient(CValueGradientDlgClientT<T>* client, CAttribDlg* owner, IWorkspaceNode* node)
{
	auto* dlg = new CValueGradientDlg(client, node, true, owner, owner, true, 2);
	client->GradDlg = dlg;
	dlg->init(owner);
	return dlg;
}
} // namespace

template <class T> uint32 CAttribDlgNumber<T>::getNumScheme() const
{
	// Without memory schemes: the kinds before "computed from emitter".
	return this->_DisableMemoryScheme ? kindCount<T>() - 2 : kindCount<T>();
}

template <class T> std::string CAttribDlgNumber<T>::getSchemeName(uint32 index) const
{
	vxassertmsg(index < kindCount<T>(), ("index < %u", kindCount<T>()));
	return index < kindCount<T>() ? CKinds<T>::Names[index] : std::string();
}

template <class T> void CAttribDlgNumber<T>::setCurrentScheme(uint32 index)
{
	vxassertmsg(index < kindCount<T>(), ("index < %u", kindCount<T>()));
	// The curve exists for floats only: the integer kinds after the gradient shift by one.
	const uint32 kind = CKinds<T>::HasCurve || index < 2 ? index : index + 1;
	CPSAttribMaker<T>* scheme = nullptr;
	switch (kind)
	{
		case 0:
			// The signed blender goes from 0 to 10 whatever the range.
			scheme = std::is_same_v<T, sint32> ? blender<T>(T(0), T(10)) : blender<T>(_MinRange, _MaxRange);
			break;
		case 1:
		{
			const T values[2] = {std::is_same_v<T, float> ? T(0.1f) : T(0), std::is_same_v<T, float> ? T(1) : T(10)};
			scheme = new typename CKinds<T>::Gradient(values, 2, std::is_same_v<T, float> ? 16 : 10);
			break;
		}
		case 2:
			if constexpr (std::is_same_v<T, float>)
			{
				auto* curve = new CPSFloatCurve;
				curve->getFunctor().setNumSamples(128);
				curve->getFunctor().addCtrlPoint(CPSFloatCurveFunctor::CCtrlPoint(0.f, 0.5f));
				curve->getFunctor().addCtrlPoint(CPSFloatCurveFunctor::CCtrlPoint(1.f, 0.5f));
				scheme = curve;
			}
			break;
		case 3:
		{
			auto* memory = new typename CKinds<T>::Memory;
			memory->setDefaultValue(T(0));
			memory->setScheme(blender<T>(_MinRange, _MaxRange));
			scheme = memory;
			break;
		}
		case 4:
		{
			auto* op = new typename CKinds<T>::BinOp;
			const T from = std::is_same_v<T, float> ? T(0.1f) : T(0), to = std::is_same_v<T, float> ? T(1) : T(10);
			op->setArg(0, blender<T>(from, to));
			op->setArg(1, blender<T>(from, to));
			scheme = op;
			break;
		}
		default:
			return;
	}
	if (scheme)
		this->_SchemeWrapper->setSchemeAndUpdateModifiedFlag(scheme);
}

template <class T> sint32 CAttribDlgNumber<T>::getCurrentScheme() const
{
	const CPSAttribMaker<T>* s = this->scheme();
	if (is<typename CKinds<T>::Blender>(s))
		return 0;
	if (is<typename CKinds<T>::Gradient>(s))
		return 1;
	const sint32 shift = CKinds<T>::HasCurve ? 1 : 0;
	if constexpr (std::is_same_v<T, float>)
		if (is<CPSFloatCurve>(s))
			return 2;
	if (is<typename CKinds<T>::Memory>(s))
		return 2 + shift;
	if (is<typename CKinds<T>::BinOp>(s))
		return 3 + shift;
	return -1;
}

template <class T> CWnd* CAttribDlgNumber<T>::editScheme()
{
	if (auto* b = dynamic_cast<typename CKinds<T>::Blender*>(this->scheme()))
	{
		auto* client = new CNumberBlenderDlgClient<T>;
		client->duplicateBoundChecker(*this);
		client->MinRange = _MinRange;
		client->MaxRange = _MaxRange;
		client->Id = _CstValueId + CKinds<T>::BlenderSuffix;
		client->BlendFunc = &b->getFunctor();
		auto* dlg = new CValueBlenderDlg(client, true, this, this, this->_WorkspaceNode);
		dlg->init(this);
		return dlg;
	}
	if (auto* memory = dynamic_cast<typename CKinds<T>::Memory*>(this->scheme()))
	{
		auto* dlg = new CValueFromEmitterDlgT<T>(memory, nested(), this, this->_Bitmap);
		dlg->init(this);
		return dlg;
	}
	if (auto* op = dynamic_cast<typename CKinds<T>::BinOp*>(this->scheme()))
	{
		CAttribDlgT<T>* operands[2] = {nested(), nested()};
		auto* dlg = new CBinOpDlgT<T>(op, operands, this, this->_Bitmap);
		dlg->init(this);
		return dlg;
	}
	if (auto* g = dynamic_cast<typename CKinds<T>::Gradient*>(this->scheme()))
	{
		auto* client = new CNumberGradientDlgWrapper<T>;
		client->duplicateBoundChecker(*this);
		client->MinRange = _MinRange;
		client->MaxRange = _MaxRange;
		client->Scheme = &g->getFunctor();
		client->DefaultValue = T(0);
		client->Id = _CstValueId + CKinds<T>::GradientSuffix;
		return openGradient(client, this, this->_WorkspaceNode);
	}
	if constexpr (std::is_same_v<T, float>)
		if (auto* curve = dynamic_cast<CPSFloatCurve*>(this->scheme()))
		{
			auto* editor = new CurveEdit(&curve->getFunctor(), this->_WorkspaceNode, this, this);
			editor->init(this);
			return editor;
		}
	return nullptr;
}

template <class T> CAttribDlgT<T>* CAttribDlgNumber<T>::nested() const
{
	auto* dlg = new CAttribDlgNumber<T>(_CstValueId, this->_WorkspaceNode, _MinRange, _MaxRange);
	dlg->duplicateBoundChecker(*this);
	return dlg;
}

template <class T> CEditAttribDlg* CAttribDlgNumber<T>::createConstantValueDialog()
{
	auto* range = new CEditableRangeT<T>(_CstValueId, this->_WorkspaceNode, _MinRange, _MaxRange);
	range->setWrapper(this->_Wrapper);
	range->duplicateBoundChecker(*this);
	return range;
}

template class CAttribDlgNumber<float>;
template class CAttribDlgNumber<uint32>;
template class CAttribDlgNumber<sint32>;

// --------------------------------------------------------------------------------------------

namespace
{
const char* const ColourKinds[5] = {"color sampled blender", "color gradient", "color exact blender",
                                    "values computed from emitter", "binary operator"};
const char* const BasisKinds[5] = {"basis gradient", "follow path", "spinner", "values computed from emitter",
                                   "binary operator"};
const CRGBA White(255, 255, 255, 255), Black(0, 0, 0, 255);
} // namespace

uint32 CAttribDlgRGBA::getNumScheme() const
{
	return _DisableMemoryScheme ? 3 : 5;
}

std::string CAttribDlgRGBA::getSchemeName(uint32 index) const
{
	vxassertmsg(index < 5, ("index < 5"));
	return index < 5 ? ColourKinds[index] : std::string();
}

void CAttribDlgRGBA::setCurrentScheme(uint32 index)
{
	vxassertmsg(index < 5, ("index < 5"));
	CPSAttribMaker<CRGBA>* scheme = nullptr;
	switch (index)
	{
		case 0:
			scheme = new CPSColorBlender(White, Black);
			break;
		case 1:
		{
			const CRGBA values[2] = {Black, White};
			scheme = new CPSColorGradient(values, 2, 16);
			break;
		}
		case 2:
			scheme = new CPSColorBlenderExact(White, Black);
			break;
		case 3:
		{
			auto* memory = new CPSColorMemory;
			memory->setDefaultValue(White);
			memory->setScheme(new CPSColorBlender(White, Black));
			scheme = memory;
			break;
		}
		case 4:
		{
			auto* op = new CPSColorBinOp;
			op->setArg(0, new CPSColorBlender(White, Black));
			op->setArg(1, new CPSColorBlender(White, Black));
			scheme = op;
			break;
		}
		default:
			return;
	}
	_SchemeWrapper->setSchemeAndUpdateModifiedFlag(scheme);
}

sint32 CAttribDlgRGBA::getCurrentScheme() const
{
	const CPSAttribMaker<CRGBA>* s = scheme();
	if (is<CPSColorBlender>(s))
		return 0;
	if (is<CPSColorGradient>(s))
		return 1;
	if (is<CPSColorBlenderExact>(s))
		return 2;
	if (is<CPSColorMemory>(s))
		return 3;
	if (is<CPSColorBinOp>(s))
		return 4;
	return -1;
}

CWnd* CAttribDlgRGBA::editScheme()
{
	if (auto* b = dynamic_cast<CPSColorBlender*>(scheme()))
	{
		auto* client = new CRGBABlenderDlgClient;
		client->Id = "RGBA_BLENDER";
		client->BlendFunc = &b->getFunctor();
		auto* dlg = new CValueBlenderDlg(client, true, this, this, _WorkspaceNode);
		dlg->init(this);
		return dlg;
	}
	if (auto* memory = dynamic_cast<CPSColorMemory*>(scheme()))
	{
		auto* dlg =
		    new CValueFromEmitterDlgT<CRGBA>(memory, new CAttribDlgRGBA(_CstValueId, _WorkspaceNode), this, _Bitmap);
		dlg->init(this);
		return dlg;
	}
	if (auto* op = dynamic_cast<CPSColorBinOp*>(scheme()))
	{
		CAttribDlgT<CRGBA>* operands[2] = {new CAttribDlgRGBA(_CstValueId, _WorkspaceNode),
		                                   new CAttribDlgRGBA(_CstValueId, _WorkspaceNode)};
		auto* dlg = new CBinOpDlgT<CRGBA>(op, operands, this, _Bitmap);
		dlg->init(this);
		return dlg;
	}
	if (auto* g = dynamic_cast<CPSColorGradient*>(scheme()))
	{
		auto* client = new CColorGradientDlgWrapper;
		client->Scheme = &g->getFunctor();
		client->DefaultValue = White;
		client->Id = "RGBA_GRADIENT";
		return openGradient(client, this, _WorkspaceNode);
	}
	// The exact blender has no editor.
	return nullptr;
}

CEditAttribDlg* CAttribDlgRGBA::createConstantValueDialog()
{
	auto* edit = new CColorEdit(this);
	edit->setWrapper(_Wrapper);
	return edit;
}

uint32 CAttribDlgPlaneBasis::getNumScheme() const
{
	return _DisableMemoryScheme ? 3 : 5;
}

std::string CAttribDlgPlaneBasis::getSchemeName(uint32 index) const
{
	vxassertmsg(index < 5, ("index < 5"));
	return index < 5 ? BasisKinds[index] : std::string();
}

void CAttribDlgPlaneBasis::setCurrentScheme(uint32 index)
{
	vxassertmsg(index < 5, ("index < 5"));
	CPSAttribMaker<CPlaneBasis>* scheme = nullptr;
	switch (index)
	{
		case 0:
		{
			const CPlaneBasis values[2] = {CPlaneBasis(CVector(1, 0, 0)), CPlaneBasis(CVector(0, 1, 0))};
			scheme = new CPSPlaneBasisGradient(values, 2, 16);
			break;
		}
		case 1:
			scheme = new CPSPlaneBasisFollowSpeed;
			break;
		case 2:
		{
			auto* spinner = new CPSBasisSpinner;
			spinner->getFunctor().setNumSamples(16);
			scheme = spinner;
			break;
		}
		case 3:
		{
			auto* memory = new CPSPlaneBasisMemory;
			memory->setDefaultValue(CPlaneBasis(CVector(0, 0, 1)));
			memory->setScheme(new CPSPlaneBasisFollowSpeed);
			scheme = memory;
			break;
		}
		case 4:
		{
			auto* op = new CPSPlaneBasisBinOp;
			op->setArg(0, new CPSPlaneBasisFollowSpeed);
			op->setArg(1, new CPSPlaneBasisFollowSpeed);
			scheme = op;
			break;
		}
		default:
			return;
	}
	_SchemeWrapper->setSchemeAndUpdateModifiedFlag(scheme);
}

sint32 CAttribDlgPlaneBasis::getCurrentScheme() const
{
	const CPSAttribMaker<CPlaneBasis>* s = scheme();
	if (is<CPSPlaneBasisGradient>(s))
		return 0;
	if (is<CPSPlaneBasisFollowSpeed>(s))
		return 1;
	if (is<CPSBasisSpinner>(s))
		return 2;
	if (is<CPSPlaneBasisMemory>(s))
		return 3;
	if (is<CPSPlaneBasisBinOp>(s))
		return 4;
	return -1;
}

CWnd* CAttribDlgPlaneBasis::editScheme()
{
	CPSAttribMaker<CPlaneBasis>* s = scheme();
	if (auto* follow = dynamic_cast<CPSPlaneBasisFollowSpeed*>(s))
	{
		auto* editor = new CEditFollowPath(follow, _WorkspaceNode, this, this);
		editor->init(this);
		return editor;
	}
	if (auto* spinner = dynamic_cast<CPSBasisSpinner*>(s))
	{
		auto* editor = new CEditSpinner(spinner, _WorkspaceNode, this, this);
		editor->init(this);
		return editor;
	}
	if (auto* memory = dynamic_cast<CPSPlaneBasisMemory*>(s))
	{
		auto* dlg = new CValueFromEmitterDlgT<CPlaneBasis>(
		    memory, new CAttribDlgPlaneBasis(_CstValueId, _WorkspaceNode), this, _Bitmap);
		dlg->init(this);
		return dlg;
	}
	if (auto* op = dynamic_cast<CPSPlaneBasisBinOp*>(s))
	{
		CAttribDlgT<CPlaneBasis>* operands[2] = {new CAttribDlgPlaneBasis(_CstValueId, _WorkspaceNode),
		                                         new CAttribDlgPlaneBasis(_CstValueId, _WorkspaceNode)};
		auto* dlg = new CBinOpDlgT<CPlaneBasis>(op, operands, this, _Bitmap);
		dlg->init(this);
		return dlg;
	}
	if (auto* g = dynamic_cast<CPSPlaneBasisGradient*>(s))
	{
		auto* client = new CPlaneBasisGradientDlgWrapper;
		client->Scheme = &g->getFunctor();
		client->DefaultValue = CPlaneBasis(CVector(0, 0, 1));
		client->Id = "PLANE_BASIS_GRADIENT";
		return openGradient(client, this, _WorkspaceNode);
	}
	return nullptr;
}

CEditAttribDlg* CAttribDlgPlaneBasis::createConstantValueDialog()
{
	auto* edit = new CBasisEdit;
	edit->setWrapper(_Wrapper);
	return edit;
}

} // namespace VXMI
