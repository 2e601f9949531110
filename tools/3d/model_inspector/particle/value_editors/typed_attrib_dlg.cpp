/*
 * Translates between rows of an attribute dialog's scheme list and scheme classes: it names the
 * rows, builds a default scheme for a chosen row, finds the row of the current scheme and opens an
 * editor for it. What differs by value type sits in two trait templates, CKinds for numbers and
 * CFixedKinds for colours and plane bases, while CAttribDlgNumber and CAttribDlgOf hold the shared
 * logic. Names, setCurrentScheme and getCurrentScheme must agree on one row order. New schemes are
 * handed to the scheme wrapper, and editors work on the live scheme.
 */
#include "typed_attrib_dlg.h"

#include <iterator>
#include <tuple>
#include <utility>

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
	// Row order, which setCurrentScheme and getCurrentScheme repeat in code. The memory scheme and
	// the binary operator must stay last, because getNumScheme hides them by subtracting two.
	static constexpr const char* Names[5] = {"value blender", "values gradient", "curve", "value computed from emitter",
	                                         "binary operator"};
	// Tells the row arithmetic whether row 2 is the curve or already the memory scheme.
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
	// Without a curve the memory scheme is row 2 and the operator row 3, one less than for float.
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

// Taken from the size of the name array, so it is 5 for float and 4 for the two integer types.
template <class T> constexpr uint32 kindCount()
{
	return uint32(std::size(CKinds<T>::Names));
}

template <class S, class T> bool is(const CPSAttribMaker<T>* scheme)
{
	// A null scheme matches nothing. A class derived from S matches too, so the order of the tests
	// would matter if one kind derived from another.
	return scheme && dynamic_cast<const S*>(scheme) != nullptr;
}

// Allocates a blender between two values; the caller must pass the pointer on to a wrapper, a
// memory scheme or an operator.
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
	// The first true makes the dialog delete the client. The owner is both parent and notifier,
	// the number of steps can be tuned, and the final 2 is the fewest keys the user can leave.
	auto* dlg = new CValueGradientDlg(client, node, true, owner, owner, true, 2);
	// Set before init, because init runs OnInitDialog, which already calls into the client.
	client->GradDlg = dlg;
	dlg->init(owner);
	return dlg;
}
} // namespace

// With memory schemes disabled, float offers 5 - 2 = 3 rows and the integer types 4 - 2 = 2.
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

// Builds a scheme with default values for the row and gives it to the scheme wrapper. An index
// past the last row asserts and leaves the current scheme alone.
template <class T> void CAttribDlgNumber<T>::setCurrentScheme(uint32 index)
{
	vxassertmsg(index < kindCount<T>(), ("index < %u", kindCount<T>()));
	// The curve exists for floats only: the integer kinds after the gradient shift by one.
	const uint32 kind = CKinds<T>::HasCurve || index < 2 ? index : index + 1;
	CPSAttribMaker<T>* scheme = nullptr;
	// For uint32, row 2 becomes kind 3 (memory) and row 3 becomes kind 4 (operator); rows 0 and 1
	// stay as they are. For float, row and kind are equal.
	switch (kind)
	{
		case 0:
			// The signed blender goes from 0 to 10 whatever the range.
			scheme = std::is_same_v<T, sint32> ? blender<T>(T(0), T(10)) : blender<T>(_MinRange, _MaxRange);
			break;
		case 1:
		{
			// Two keys, the minimum openGradient lets the user keep: 0.1 and 1 for float, 0 and 10
			// for the integers.
			const T values[2] = {std::is_same_v<T, float> ? T(0.1f) : T(0), std::is_same_v<T, float> ? T(1) : T(10)};
			scheme = new typename CKinds<T>::Gradient(values, 2, std::is_same_v<T, float> ? 16 : 10);
			break;
		}
		case 2:
			// Must be a compile-time test, since a float curve cannot be assigned to an integer
			// scheme pointer. Integer types never reach kind 2, as their row 2 is mapped to kind
			// 3.
			if constexpr (std::is_same_v<T, float>)
			{
				auto* curve = new CPSFloatCurve;
				curve->getFunctor().setNumSamples(128);
				// The two control points sit at the ends of the 0 to 1 span with the same value,
				// 0.5.
				curve->getFunctor().addCtrlPoint(CPSFloatCurveFunctor::CCtrlPoint(0.f, 0.5f));
				curve->getFunctor().addCtrlPoint(CPSFloatCurveFunctor::CCtrlPoint(1.f, 0.5f));
				scheme = curve;
			}
			break;
		case 3:
		{
			auto* memory = new typename CKinds<T>::Memory;
			memory->setDefaultValue(T(0));
			// The memory scheme wraps another scheme, here a blender over the dialog's whole
			// range. This holds for signed values too, unlike their plain blender row.
			memory->setScheme(blender<T>(_MinRange, _MaxRange));
			scheme = memory;
			break;
		}
		case 4:
		{
			auto* op = new typename CKinds<T>::BinOp;
			const T from = std::is_same_v<T, float> ? T(0.1f) : T(0), to = std::is_same_v<T, float> ? T(1) : T(10);
			// Each operand gets a blender of its own, so that editing one does not change the
			// other.
			op->setArg(0, blender<T>(from, to));
			op->setArg(1, blender<T>(from, to));
			scheme = op;
			break;
		}
		// Reached by an index past the end, such as 5 for float, or 4 for uint32, which maps to
		// kind 5.
		default:
			return;
	}
	if (scheme)
		this->_SchemeWrapper->setSchemeAndUpdateModifiedFlag(scheme);
}

// The inverse of setCurrentScheme, found from the class of the scheme. It gives -1 when there is
// no scheme or its class is not in the list.
template <class T> sint32 CAttribDlgNumber<T>::getCurrentScheme() const
{
	const CPSAttribMaker<T>* s = this->scheme();
	if (is<typename CKinds<T>::Blender>(s))
		return 0;
	if (is<typename CKinds<T>::Gradient>(s))
		return 1;
	// Moves the rows after the gradient past the curve: the memory scheme is 2 + 1 = 3 for float
	// and 2 + 0 = 2 for the integers.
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

// Chooses the editor by the class of the current scheme, not by row, and returns its window,
// already opened. The result is null when no class matches, which includes having no scheme.
template <class T> CWnd* CAttribDlgNumber<T>::editScheme()
{
	if (auto* b = dynamic_cast<typename CKinds<T>::Blender*>(this->scheme()))
	{
		auto* client = new CNumberBlenderDlgClient<T>;
		client->duplicateBoundChecker(*this);
		client->MinRange = _MinRange;
		client->MaxRange = _MaxRange;
		// The client appends "%1" or "%2" for the start and end value, so a value id of "SIZE"
		// gives "SIZE%%FLOAT_BLENDER%1" for the start editor of a float.
		client->Id = _CstValueId + CKinds<T>::BlenderSuffix;
		// Points into the live scheme, so edits take effect at once and the scheme must stay alive
		// while the dialog is open.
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
		// One dialog per operand, each with its own copy of the range and bounds.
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
	// The constructor takes only the default range, so the bounds have to be copied separately;
	// without this a nested scheme would accept values the outer dialog refuses.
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

// The member bodies are in this source file, so a further numeric type needs its own instantiation
// here besides a CKinds specialisation.
template class CAttribDlgNumber<float>;
template class CAttribDlgNumber<uint32>;
template class CAttribDlgNumber<sint32>;

// --------------------------------------------------------------------------------------------

namespace
{
// The scheme kinds of a value type without a range: their classes and names in list order (the
// memory scheme and the binary operator last), the default value, a new scheme of each of the
// first three kinds, the editors of those that have one, and the constant value's editor.
template <class T> struct CFixedKinds;

const CRGBA White(255, 255, 255, 255), Black(0, 0, 0, 255);

template <> struct CFixedKinds<CRGBA>
{
	using Kinds = std::tuple<CPSColorBlender, CPSColorGradient, CPSColorBlenderExact, CPSColorMemory, CPSColorBinOp>;
	using GradientClient = CColorGradientDlgWrapper;
	// Position of the gradient class in Kinds, used by editScheme to pick the cast. Kinds and
	// Names run in parallel, so reordering one means changing the other, this index and make.
	static constexpr size_t GradientKind = 1;
	static constexpr const char* Names[5] = {"color sampled blender", "color gradient", "color exact blender",
	                                         "values computed from emitter", "binary operator"};
	static constexpr const char* GradientId = "RGBA_GRADIENT";
	static CRGBA defaultValue() { return White; }
	// The scheme of the memory and the operands of the operator.
	static CPSAttribMaker<CRGBA>* plain() { return new CPSColorBlender(White, Black); }
	static CPSAttribMaker<CRGBA>* make(uint32 kind)
	{
		if (kind == 0)
			return plain();
		if (kind == 1)
		{
			const CRGBA values[2] = {Black, White};
			return new CPSColorGradient(values, 2, 16);
		}
		// Covers kind 2; setCurrentScheme calls make only for indexes below 3 and builds kinds 3
		// and 4 itself.
		return new CPSColorBlenderExact(White, Black);
	}
	// The exact blender has no editor.
	static CWnd* edit(CAttribDlg* owner, CPSAttribMaker<CRGBA>* scheme)
	{
		// Null for the other colour kinds, which sends editScheme on to its shared tests for
		// memory, operator and gradient.
		auto* b = dynamic_cast<CPSColorBlender*>(scheme);
		if (!b)
			return nullptr;
		auto* client = new CRGBABlenderDlgClient;
		client->Id = "RGBA_BLENDER";
		client->BlendFunc = &b->getFunctor();
		auto* dlg = new CValueBlenderDlg(client, true, owner, owner, owner->getWorkspaceNode());
		dlg->init(owner);
		return dlg;
	}
	static CColorEdit* constantEditor(CWnd* owner) { return new CColorEdit(owner); }
};

template <> struct CFixedKinds<CPlaneBasis>
{
	using Kinds = std::tuple<CPSPlaneBasisGradient, CPSPlaneBasisFollowSpeed, CPSBasisSpinner, CPSPlaneBasisMemory,
	                         CPSPlaneBasisBinOp>;
	using GradientClient = CPlaneBasisGradientDlgWrapper;
	// The gradient comes first for plane bases, whereas for colours it is second.
	static constexpr size_t GradientKind = 0;
	static constexpr const char* Names[5] = {"basis gradient", "follow path", "spinner", "values computed from emitter",
	                                         "binary operator"};
	static constexpr const char* GradientId = "PLANE_BASIS_GRADIENT";
	static CPlaneBasis defaultValue() { return CPlaneBasis(CVector(0, 0, 1)); }
	static CPSAttribMaker<CPlaneBasis>* plain() { return new CPSPlaneBasisFollowSpeed; }
	static CPSAttribMaker<CPlaneBasis>* make(uint32 kind)
	{
		if (kind == 0)
		{
			const CPlaneBasis values[2] = {CPlaneBasis(CVector(1, 0, 0)), CPlaneBasis(CVector(0, 1, 0))};
			return new CPSPlaneBasisGradient(values, 2, 16);
		}
		if (kind == 1)
			return plain();
		auto* spinner = new CPSBasisSpinner;
		// Starts inside the 1 to 512 range that CEditSpinner offers.
		spinner->getFunctor().setNumSamples(16);
		return spinner;
	}
	static CWnd* edit(CAttribDlg* owner, CPSAttribMaker<CPlaneBasis>* scheme)
	{
		if (auto* follow = dynamic_cast<CPSPlaneBasisFollowSpeed*>(scheme))
		{
			auto* editor = new CEditFollowPath(follow, owner->getWorkspaceNode(), owner, owner);
			editor->init(owner);
			return editor;
		}
		if (auto* spinner = dynamic_cast<CPSBasisSpinner*>(scheme))
		{
			auto* editor = new CEditSpinner(spinner, owner->getWorkspaceNode(), owner, owner);
			editor->init(owner);
			return editor;
		}
		// The gradient, memory and operator kinds end here and are handled by editScheme.
		return nullptr;
	}
	static CBasisEdit* constantEditor(CWnd*) { return new CBasisEdit; }
};

template <class T, size_t K> using KindOf = std::tuple_element_t<K, typename CFixedKinds<T>::Kinds>;

// The first kind in list order the scheme is of, or -1.
template <class T, size_t... K> sint32 kindIndex(const CPSAttribMaker<T>* scheme, std::index_sequence<K...>)
{
	// The fold tries the kinds from left to right and stops assigning after the first match. A
	// spinner fails at 0 and 1, sets index to 2, and the remaining tests are skipped because index
	// is no longer negative.
	sint32 index = -1;
	((index < 0 && is<KindOf<T, K>>(scheme) ? index = sint32(K) : 0), ...);
	return index;
}
} // namespace

template <class T> uint32 CAttribDlgOf<T>::getNumScheme() const
{
	// The memory scheme and the operator are rows 3 and 4, so dropping them leaves the first
	// three.
	return this->_DisableMemoryScheme ? 3 : 5;
}

template <class T> std::string CAttribDlgOf<T>::getSchemeName(uint32 index) const
{
	vxassertmsg(index < 5, ("index < 5"));
	return index < 5 ? CFixedKinds<T>::Names[index] : std::string();
}

template <class T> void CAttribDlgOf<T>::setCurrentScheme(uint32 index)
{
	vxassertmsg(index < 5, ("index < 5"));
	using Fixed = CFixedKinds<T>;
	CPSAttribMaker<T>* scheme = nullptr;
	if (index < 3)
		scheme = Fixed::make(index);
	else if (index == 3)
	{
		auto* memory = new KindOf<T, 3>;
		// The memory scheme gets both a default value and a wrapped scheme, the latter from plain,
		// which makes a new object on each call.
		memory->setDefaultValue(Fixed::defaultValue());
		memory->setScheme(Fixed::plain());
		scheme = memory;
	}
	else if (index == 4)
	{
		auto* op = new KindOf<T, 4>;
		op->setArg(0, Fixed::plain());
		op->setArg(1, Fixed::plain());
		scheme = op;
	}
	else
		return;
	this->_SchemeWrapper->setSchemeAndUpdateModifiedFlag(scheme);
}

template <class T> sint32 CAttribDlgOf<T>::getCurrentScheme() const
{
	return kindIndex(this->scheme(), std::make_index_sequence<5>());
}

template <class T> CWnd* CAttribDlgOf<T>::editScheme()
{
	CPSAttribMaker<T>* s = this->scheme();
	IWorkspaceNode* node = this->_WorkspaceNode;
	// Editors specific to the value type are tried first; a null result only means that the scheme
	// is not one of theirs, so the shared kinds follow.
	if (CWnd* editor = CFixedKinds<T>::edit(this, s))
		return editor;
	if (auto* memory = dynamic_cast<KindOf<T, 3>*>(s))
	{
		auto* dlg = new CValueFromEmitterDlgT<T>(memory, new CAttribDlgOf<T>(_CstValueId, node), this, this->_Bitmap);
		dlg->init(this);
		return dlg;
	}
	if (auto* op = dynamic_cast<KindOf<T, 4>*>(s))
	{
		CAttribDlgT<T>* operands[2] = {new CAttribDlgOf<T>(_CstValueId, node), new CAttribDlgOf<T>(_CstValueId, node)};
		auto* dlg = new CBinOpDlgT<T>(op, operands, this, this->_Bitmap);
		dlg->init(this);
		return dlg;
	}
	if (auto* g = dynamic_cast<KindOf<T, CFixedKinds<T>::GradientKind>*>(s))
	{
		auto* client = new typename CFixedKinds<T>::GradientClient;
		client->Scheme = &g->getFunctor();
		client->DefaultValue = CFixedKinds<T>::defaultValue();
		client->Id = CFixedKinds<T>::GradientId;
		return openGradient(client, this, node);
	}
	return nullptr;
}

template <class T> CEditAttribDlg* CAttribDlgOf<T>::createConstantValueDialog()
{
	auto* edit = CFixedKinds<T>::constantEditor(this);
	// Attached before the editor is returned, as the editor has no window yet and the caller has
	// still to initialise it.
	edit->setWrapper(this->_Wrapper);
	return edit;
}

// A further value type needs a CFixedKinds specialisation with five kinds in this order and an
// instantiation here.
template class CAttribDlgOf<CRGBA>;
template class CAttribDlgOf<CPlaneBasis>;

} // namespace VXMI
