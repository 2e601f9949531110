// Public interface of the elements of a form's tree.
#ifndef VX_DORVAIN_U_FORM_ELM_H
#define VX_DORVAIN_U_FORM_ELM_H

#include <string>

#include "vyx/dorvain/types_dorvain.h"
#include "vyx/misc/rgba.h"

namespace VXDORVAIN
{

// Declares the one interface shared by all elements of a form's tree, whether atom, array or
// struct. A caller asks an element for its shape, then walks to its children by index or jumps
// straight to a node or value with a path. Values can be read as text, number, bool or colour, and
// the evaluation mode decides how far the raw text is processed first. Calls report success
// through a bool and deliver the result through their parameters.
class CFormDfn;
class CType;

class UFormElm
{
public:
	// How far a value is evaluated: the raw text, labels replaced, or formulas computed too.
	enum TEvalMode
	{
		// The modes go from least to most processing, and the read methods below differ in which
		// one they use by default.
		EvalRaw = 0,
		EvalDefinitions,
		EvalFull,
	};

	// Where a node or a value came from.
	enum TValueOrigin
	{
		// The order is that of the lookup described at CType::getValue(): the form, its parent
		// forms, the default of the definition's entry, then the default of the type.
		OriginForm = 0,
		OriginParentForm,
		OriginDfnDefault,
		OriginTypeDefault,
	};

	// Unlike UForm, this class has no reference count, so an element pointer does not by itself
	// keep the form alive. Hold the form for as long as its elements are used.
	virtual ~UFormElm() {}

	// Finds the element at a path from this one. True also when the path is valid but the form
	// stores nothing there (result null).
	virtual bool getNodeByName(UFormElm** result, const char* name, TValueOrigin* where, bool verbose,
	                           uint32 round) = 0;
	// The const overload hands out a pointer to a const element, through which the setters cannot
	// be called.
	virtual bool getNodeByName(const UFormElm** result, const char* name, TValueOrigin* where, bool verbose,
	                           uint32 round) const = 0;

	virtual bool isAtom() const = 0;
	virtual bool isArray() const = 0;
	virtual bool isStruct() const = 0;
	virtual bool isVirtualStruct() const = 0;

	// Path reads and writes from this element.
	virtual bool getValueByName(std::string& result, const char* name, TEvalMode evaluate = EvalDefinitions,
	                            TValueOrigin* where = nullptr, uint32 round = 0) const = 0;
	// Number, bool and colour reads default to EvalFull, while the text read above stops at
	// EvalDefinitions. Reading a formula as text therefore does not compute it unless EvalFull is
	// passed. Default arguments of virtual methods are taken from the static type of the call, so
	// an override should repeat the same ones.
	virtual bool getValueByName(sint8& result, const char* name, TEvalMode evaluate = EvalFull,
	                            TValueOrigin* where = nullptr, uint32 round = 0) const = 0;
	// The result is bound by reference, so the variable must have exactly one of the listed types.
	// An enum, for example, has to be read through a local integer.
	virtual bool getValueByName(uint8& result, const char* name, TEvalMode evaluate = EvalFull,
	                            TValueOrigin* where = nullptr, uint32 round = 0) const = 0;
	virtual bool getValueByName(sint16& result, const char* name, TEvalMode evaluate = EvalFull,
	                            TValueOrigin* where = nullptr, uint32 round = 0) const = 0;
	virtual bool getValueByName(uint16& result, const char* name, TEvalMode evaluate = EvalFull,
	                            TValueOrigin* where = nullptr, uint32 round = 0) const = 0;
	virtual bool getValueByName(sint32& result, const char* name, TEvalMode evaluate = EvalFull,
	                            TValueOrigin* where = nullptr, uint32 round = 0) const = 0;
	virtual bool getValueByName(uint32& result, const char* name, TEvalMode evaluate = EvalFull,
	                            TValueOrigin* where = nullptr, uint32 round = 0) const = 0;
	virtual bool getValueByName(float& result, const char* name, TEvalMode evaluate = EvalFull,
	                            TValueOrigin* where = nullptr, uint32 round = 0) const = 0;
	virtual bool getValueByName(double& result, const char* name, TEvalMode evaluate = EvalFull,
	                            TValueOrigin* where = nullptr, uint32 round = 0) const = 0;
	virtual bool getValueByName(bool& result, const char* name, TEvalMode evaluate = EvalFull,
	                            TValueOrigin* where = nullptr, uint32 round = 0) const = 0;
	virtual bool getValueByName(VXMISC::CRGBA& result, const char* name, TEvalMode evaluate = EvalFull,
	                            TValueOrigin* where = nullptr, uint32 round = 0) const = 0;
	// The text overload takes a C string, so a std::string is passed with c_str(). The created
	// output is optional and may be left null.
	virtual bool setValueByName(const char* value, const char* name, bool* created = nullptr) = 0;
	virtual bool setValueByName(sint8 value, const char* name, bool* created = nullptr) = 0;
	virtual bool setValueByName(uint8 value, const char* name, bool* created = nullptr) = 0;
	virtual bool setValueByName(sint16 value, const char* name, bool* created = nullptr) = 0;
	virtual bool setValueByName(uint16 value, const char* name, bool* created = nullptr) = 0;
	virtual bool setValueByName(sint32 value, const char* name, bool* created = nullptr) = 0;
	virtual bool setValueByName(uint32 value, const char* name, bool* created = nullptr) = 0;
	virtual bool setValueByName(float value, const char* name, bool* created = nullptr) = 0;
	virtual bool setValueByName(double value, const char* name, bool* created = nullptr) = 0;
	// Pointers convert implicitly to bool, so a pointer to something other than char would select
	// this overload instead of failing to compile.
	virtual bool setValueByName(bool value, const char* name, bool* created = nullptr) = 0;
	virtual bool setValueByName(VXMISC::CRGBA value, const char* name, bool* created = nullptr) = 0;

	// Arrays.
	virtual bool getArraySize(uint32& size) const = 0;
	// The index comes last in the array calls, whereas the struct calls below take it first:
	// getArrayNode(&node, 2) but getStructNode(2, &node).
	virtual bool getArrayNode(const UFormElm** result, uint32 index) const = 0;
	virtual bool getArrayNode(UFormElm** result, uint32 index) = 0;
	virtual bool getArrayNodeName(std::string& result, uint32 index) const = 0;
	// These mirror getValueByName() with an index in place of the path, including the split in
	// default modes between text and the other types.
	virtual bool getArrayValue(std::string& result, uint32 index, TEvalMode evaluate = EvalDefinitions,
	                           TValueOrigin* where = nullptr) const = 0;
	virtual bool getArrayValue(sint8& result, uint32 index, TEvalMode evaluate = EvalFull,
	                           TValueOrigin* where = nullptr) const = 0;
	virtual bool getArrayValue(uint8& result, uint32 index, TEvalMode evaluate = EvalFull,
	                           TValueOrigin* where = nullptr) const = 0;
	virtual bool getArrayValue(sint16& result, uint32 index, TEvalMode evaluate = EvalFull,
	                           TValueOrigin* where = nullptr) const = 0;
	virtual bool getArrayValue(uint16& result, uint32 index, TEvalMode evaluate = EvalFull,
	                           TValueOrigin* where = nullptr) const = 0;
	virtual bool getArrayValue(sint32& result, uint32 index, TEvalMode evaluate = EvalFull,
	                           TValueOrigin* where = nullptr) const = 0;
	virtual bool getArrayValue(uint32& result, uint32 index, TEvalMode evaluate = EvalFull,
	                           TValueOrigin* where = nullptr) const = 0;
	virtual bool getArrayValue(float& result, uint32 index, TEvalMode evaluate = EvalFull,
	                           TValueOrigin* where = nullptr) const = 0;
	virtual bool getArrayValue(double& result, uint32 index, TEvalMode evaluate = EvalFull,
	                           TValueOrigin* where = nullptr) const = 0;
	virtual bool getArrayValue(bool& result, uint32 index, TEvalMode evaluate = EvalFull,
	                           TValueOrigin* where = nullptr) const = 0;
	virtual bool getArrayValue(VXMISC::CRGBA& result, uint32 index, TEvalMode evaluate = EvalFull,
	                           TValueOrigin* where = nullptr) const = 0;

	// Structs.
	virtual bool getStructSize(uint32& size) const = 0;
	virtual bool getStructNodeName(uint32 element, std::string& result) const = 0;
	virtual bool getStructNode(uint32 element, const UFormElm** result) const = 0;
	virtual bool getStructNode(uint32 element, UFormElm** result) = 0;
	// Returns the CFormDfn class itself, not the UFormDfn interface. It is just forward declared
	// here, so a caller needs its header to use the result.
	virtual const CFormDfn* getStructDfn() const = 0;
	virtual bool getDfnName(std::string& dfnName) const = 0;

	// Atoms.
	virtual const CType* getType() const = 0;
	// Reads the element itself, so there is neither a path nor an origin output. A caller that
	// must know where the value came from uses getValueByName() or getArrayValue() on the element
	// above it.
	virtual bool getValue(std::string& result, TEvalMode evaluate = EvalDefinitions) const = 0;
	virtual bool getValue(sint8& result, TEvalMode evaluate = EvalFull) const = 0;
	virtual bool getValue(uint8& result, TEvalMode evaluate = EvalFull) const = 0;
	virtual bool getValue(sint16& result, TEvalMode evaluate = EvalFull) const = 0;
	virtual bool getValue(uint16& result, TEvalMode evaluate = EvalFull) const = 0;
	virtual bool getValue(sint32& result, TEvalMode evaluate = EvalFull) const = 0;
	virtual bool getValue(uint32& result, TEvalMode evaluate = EvalFull) const = 0;
	virtual bool getValue(float& result, TEvalMode evaluate = EvalFull) const = 0;
	virtual bool getValue(double& result, TEvalMode evaluate = EvalFull) const = 0;
	virtual bool getValue(bool& result, TEvalMode evaluate = EvalFull) const = 0;
	virtual bool getValue(VXMISC::CRGBA& result, TEvalMode evaluate = EvalFull) const = 0;
};

} // namespace VXDORVAIN

#endif
