// Elements of a form's tree: structs, virtual structs, arrays and atoms.
#ifndef VX_DORVAIN_FORM_ELM_H
#define VX_DORVAIN_FORM_ELM_H

#include "vyx/dorvain/types_dorvain.h"
#include <set>
#include <string>
#include <vector>

#include <libxml/tree.h>

#include "vyx/dorvain/u_form_dfn.h"
#include "vyx/dorvain/u_form_elm.h"
#include "vyx/misc/common.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/smart_ptr.h"

// The typed array reads of every value type, as the element kinds override them.
#define VX_DORVAIN_DECLARE_TYPED_ARRAY_VALUE(T)                                                                        \
	bool getArrayValue(T& result, uint32 index, TEvalMode evaluate = EvalFull, TValueOrigin* where = nullptr)          \
	    const override;
// One list serves both CFormElm and CFormElmArray, so a value type added here must get a
// definition in both classes and a matching virtual in UFormElm, since each declaration is marked
// override. Text is left out because its evaluate argument defaults to EvalDefinitions instead of
// EvalFull.
#define VX_DORVAIN_DECLARE_TYPED_ARRAY_VALUES                                                                          \
	VX_DORVAIN_DECLARE_TYPED_ARRAY_VALUE(sint8)                                                                        \
	VX_DORVAIN_DECLARE_TYPED_ARRAY_VALUE(uint8)                                                                        \
	VX_DORVAIN_DECLARE_TYPED_ARRAY_VALUE(sint16)                                                                       \
	VX_DORVAIN_DECLARE_TYPED_ARRAY_VALUE(uint16)                                                                       \
	VX_DORVAIN_DECLARE_TYPED_ARRAY_VALUE(sint32)                                                                       \
	VX_DORVAIN_DECLARE_TYPED_ARRAY_VALUE(uint32)                                                                       \
	VX_DORVAIN_DECLARE_TYPED_ARRAY_VALUE(float)                                                                        \
	VX_DORVAIN_DECLARE_TYPED_ARRAY_VALUE(double)                                                                       \
	VX_DORVAIN_DECLARE_TYPED_ARRAY_VALUE(bool)                                                                         \
	VX_DORVAIN_DECLARE_TYPED_ARRAY_VALUE(VXMISC::CRGBA)

namespace VXDORVAIN
{

// CForm holds its root CFormElmStruct by value, so form.h has to include this header. An include
// in the other direction would be circular, which is why the form is only declared here.
class CForm;
class CFormDfn;
class CFormLoader;
class CType;

// Abstract base of the element kinds. It gives every query of UFormElm a version here, and a
// derived kind overrides just the group it can answer: members for structs, items for arrays, a
// value for atoms. Code holding a plain element can therefore call any query and look at the
// returned bool.
class CFormElm : public UFormElm
{
public:
	// What the path walk does with missing and found elements.
	enum TPathAction
	{
		// The action is handed to getInternalNodeByName, so finding, creating and deleting go
		// through one path parser and read a path the same way.
		FindNode = 0,
		CreateNode,
		DeleteNode,
	};

	// The last two arguments place the element in its parent's definition: the definition that
	// holds the entry, and the index of that entry. They correspond to OwnerDfn and OwnerIndex.
	CFormElm(CForm* form, CFormElm* parentNode, const CFormDfn* parentDfn, uint32 parentIndex);
	~CFormElm() override;

	// UFormElm
	bool getNodeByName(UFormElm** result, const char* name, TValueOrigin* where, bool verbose, uint32 round) override;
	bool getNodeByName(const UFormElm** result, const char* name, TValueOrigin* where, bool verbose,
	                   uint32 round) const override;
	bool isAtom() const override { return false; }
	bool isArray() const override { return false; }
	bool isStruct() const override { return false; }
	// A virtual struct answers true here and also to isStruct, which it inherits from
	// CFormElmStruct. Code that treats the two differently has to test this one first.
	bool isVirtualStruct() const override { return false; }

	// Default arguments of a virtual method come from the static type of the caller's pointer, not
	// from the override that runs. Keep the defaults equal in the interface, here and in the
	// derived kinds, or the same call evaluates differently depending on the pointer used.
	bool getValueByName(std::string& result, const char* name, TEvalMode evaluate = EvalDefinitions,
	                    TValueOrigin* where = nullptr, uint32 round = 0) const override;
	bool getValueByName(sint8& result, const char* name, TEvalMode evaluate = EvalFull, TValueOrigin* where = nullptr,
	                    uint32 round = 0) const override;
	bool getValueByName(uint8& result, const char* name, TEvalMode evaluate = EvalFull, TValueOrigin* where = nullptr,
	                    uint32 round = 0) const override;
	bool getValueByName(sint16& result, const char* name, TEvalMode evaluate = EvalFull, TValueOrigin* where = nullptr,
	                    uint32 round = 0) const override;
	bool getValueByName(uint16& result, const char* name, TEvalMode evaluate = EvalFull, TValueOrigin* where = nullptr,
	                    uint32 round = 0) const override;
	bool getValueByName(sint32& result, const char* name, TEvalMode evaluate = EvalFull, TValueOrigin* where = nullptr,
	                    uint32 round = 0) const override;
	bool getValueByName(uint32& result, const char* name, TEvalMode evaluate = EvalFull, TValueOrigin* where = nullptr,
	                    uint32 round = 0) const override;
	bool getValueByName(float& result, const char* name, TEvalMode evaluate = EvalFull, TValueOrigin* where = nullptr,
	                    uint32 round = 0) const override;
	bool getValueByName(double& result, const char* name, TEvalMode evaluate = EvalFull, TValueOrigin* where = nullptr,
	                    uint32 round = 0) const override;
	bool getValueByName(bool& result, const char* name, TEvalMode evaluate = EvalFull, TValueOrigin* where = nullptr,
	                    uint32 round = 0) const override;
	bool getValueByName(VXMISC::CRGBA& result, const char* name, TEvalMode evaluate = EvalFull,
	                    TValueOrigin* where = nullptr, uint32 round = 0) const override;
	// This overload also keeps text away from the bool one: a pointer converts implicitly to bool,
	// so without it a string literal would be stored as a truth value. The created output is
	// optional and may stay null.
	bool setValueByName(const char* value, const char* name, bool* created = nullptr) override;
	bool setValueByName(sint8 value, const char* name, bool* created = nullptr) override;
	bool setValueByName(uint8 value, const char* name, bool* created = nullptr) override;
	bool setValueByName(sint16 value, const char* name, bool* created = nullptr) override;
	bool setValueByName(uint16 value, const char* name, bool* created = nullptr) override;
	bool setValueByName(sint32 value, const char* name, bool* created = nullptr) override;
	// An argument whose type matches no overload exactly, such as a 64-bit size_t, converts
	// equally well to several of them and the call is ambiguous. Cast it to the intended width
	// first.
	bool setValueByName(uint32 value, const char* name, bool* created = nullptr) override;
	bool setValueByName(float value, const char* name, bool* created = nullptr) override;
	bool setValueByName(double value, const char* name, bool* created = nullptr) override;
	bool setValueByName(bool value, const char* name, bool* created = nullptr) override;
	bool setValueByName(VXMISC::CRGBA value, const char* name, bool* created = nullptr) override;

	// Structs and atoms keep these base versions of the array queries, as CFormElmArray is the
	// kind here that overrides them.
	bool getArraySize(uint32& size) const override;
	bool getArrayNode(const UFormElm** result, uint32 index) const override;
	// The result comes first and the index second, the reverse of getStructNode, which takes the
	// element index first.
	bool getArrayNode(UFormElm** result, uint32 index) override;
	bool getArrayNodeName(std::string& result, uint32 index) const override;
	bool getArrayValue(std::string& result, uint32 index, TEvalMode evaluate = EvalDefinitions,
	                   TValueOrigin* where = nullptr) const override;
	VX_DORVAIN_DECLARE_TYPED_ARRAY_VALUES

	bool getStructSize(uint32& size) const override;
	bool getStructNodeName(uint32 element, std::string& result) const override;
	bool getStructNode(uint32 element, const UFormElm** result) const override;
	bool getStructNode(uint32 element, UFormElm** result) override;
	// Null means that the element has no struct definition. CFormElmStruct overrides this, and the
	// virtual struct inherits that override.
	const CFormDfn* getStructDfn() const override { return nullptr; }
	bool getDfnName(std::string&) const override { return false; }

	// Atoms override this but arrays do not: an array keeps the type of its items in its own Type
	// field, and asking the array itself for a type reaches this base version.
	const CType* getType() const override;
	bool getValue(std::string& result, TEvalMode evaluate = EvalDefinitions) const override;
	bool getValue(sint8& result, TEvalMode evaluate = EvalFull) const override;
	bool getValue(uint8& result, TEvalMode evaluate = EvalFull) const override;
	bool getValue(sint16& result, TEvalMode evaluate = EvalFull) const override;
	bool getValue(uint16& result, TEvalMode evaluate = EvalFull) const override;
	bool getValue(sint32& result, TEvalMode evaluate = EvalFull) const override;
	bool getValue(uint32& result, TEvalMode evaluate = EvalFull) const override;
	bool getValue(float& result, TEvalMode evaluate = EvalFull) const override;
	bool getValue(double& result, TEvalMode evaluate = EvalFull) const override;
	bool getValue(bool& result, TEvalMode evaluate = EvalFull) const override;
	bool getValue(VXMISC::CRGBA& result, TEvalMode evaluate = EvalFull) const override;

	// Element operations.
	virtual void clean() {}
	// Asks about one particular form because a tree can be looked at on behalf of a form other
	// than the one its elements belong to. The atom shows the basic case: it is used when its Form
	// is the form given.
	virtual bool isUsed(const CForm* form) const = 0;
	virtual void getDependencies(std::set<std::string>& dependencies) const = 0;
	// Parents hold their children by plain pointer, so a child that is deleted while still listed
	// would leave a dangling entry. The child is identified by its address, not by its name.
	virtual void unlink(CFormElm* child) = 0;
	virtual xmlNodePtr write(xmlNodePtr root, const CForm* form, const char* structName = nullptr,
	                         bool forceWrite = false) const = 0;

	// The pointer and reference arguments carry the same set of results as the walk below: owner
	// definition and index, node definition, type, node, entry kind and array flag. The extra
	// created flag tells a new node from one that was already there.
	bool createNodeByName(const char* name, const CFormDfn** parentDfn, uint32& indexDfn, const CFormDfn** nodeDfn,
	                      const CType** nodeType, CFormElm** node, UFormDfn::TEntryType& type, bool& array,
	                      bool& created);
	bool deleteNodeByName(const char* name, const CFormDfn** parentDfn, uint32& indexDfn, const CFormDfn** nodeDfn,
	                      const CType** nodeType, CFormElm** node, UFormDfn::TEntryType& type, bool& array);
	bool arrayInsertNodeByName(const char* name, const CFormDfn** parentDfn, uint32& indexDfn, const CFormDfn** nodeDfn,
	                           const CType** nodeType, CFormElm** node, UFormDfn::TEntryType& type, bool& array,
	                           bool verbose, uint32 arrayIndex);
	bool arrayDeleteNodeByName(const char* name, const CFormDfn** parentDfn, uint32& indexDfn, const CFormDfn** nodeDfn,
	                           const CType** nodeType, CFormElm** node, UFormDfn::TEntryType& type, bool& array,
	                           bool verbose, uint32 arrayIndex);

	// Most elements an array grown by index may hold: its items, with the members of struct
	// items counted too (an array of atoms grows to this many items).
	static const uint32 MaxArrayGrowth = 1u << 20;
	// The deepest element below a form's root that a walk creates: the deepest a form file
	// holds and reads back (its reader stops past 256 nested elements, FORM and the root
	// included), and well within the stack of the recursive walks over the tree.
	static const uint32 MaxElementDepth = 255;

	// The walk from this element: owner definition, entry index, node definition, node type,
	// node, entry kind and array flag of what the path names.
	bool getNodeByName(const char* name, const CFormDfn** parentDfn, uint32& indexDfn, const CFormDfn** nodeDfn,
	                   const CType** nodeType, CFormElm** node, UFormDfn::TEntryType& type, bool& array, bool verbose,
	                   uint32 round) const;

	// The path parser and walk; the starting point is given by the in/out values.
	static bool getInternalNodeByName(CForm* form, const char* name, const CFormDfn** parentDfn, uint32& indexDfn,
	                                  const CFormDfn** nodeDfn, const CType** nodeType, CFormElm** node,
	                                  UFormDfn::TEntryType& type, bool& array, TPathAction action, bool& created,
	                                  bool verbose, uint32 round);

	// Text to value; a failure is reported through warning ("convertValue").
	bool convertValue(sint8& result, const char* value) const;
	// The overload is picked by the type of result, which also sets the range: 200 fits a uint8
	// but not a sint8, whose largest value is 127.
	bool convertValue(uint8& result, const char* value) const;
	bool convertValue(sint16& result, const char* value) const;
	bool convertValue(uint16& result, const char* value) const;
	bool convertValue(sint32& result, const char* value) const;
	bool convertValue(uint32& result, const char* value) const;
	bool convertValue(float& result, const char* value) const;
	bool convertValue(double& result, const char* value) const;
	bool convertValue(bool& result, const char* value) const;
	bool convertValue(VXMISC::CRGBA& result, const char* value) const;
	// The same for the value of the node at a path, which the report names.
	template <class T> bool convertValueOf(T& result, const char* value, const char* name) const;

	// The element's path from its root (null child), or its parent's path and the child's step.
	virtual void getFormName(std::string& result, const CFormElm* child = nullptr) const = 0;
	// A const element still hands out a modifiable parent, and getForm a modifiable form, so
	// constness covers the element alone and not the tree around it.
	CFormElm* getParent() const { return Parent; }
	CForm* getForm() const { return Form; }

	// The format check counts the hidden this pointer as argument 1, so exception is 2, function
	// 3, format 4 and the variable arguments start at 5. Adding or removing a parameter before
	// format means changing both numbers, here and in the overrides.
	virtual void warning(bool exception, const char* function, const char* format, ...) const VX_PRINTF(4, 5);

	// A plain pointer, because the form holds its tree through Root. A counted link back would
	// make the form keep itself alive.
	CForm* Form;
	CFormElm* Parent;
	// Not counted, unlike the FormDfn of structs and arrays, so the element does not keep this
	// definition alive by itself. OwnerIndex means nothing without it, and the two must change
	// together.
	const CFormDfn* OwnerDfn;
	uint32 OwnerIndex;
};

class CFormElmStruct : public CFormElm
{
public:
	// Copying a member copies the pointer, and destroying one does not delete the element. Erasing
	// an entry from the vector therefore frees nothing, and the element has to be deleted
	// separately.
	class CMember
	{
	public:
		// A member starts with a name but no element, so loops over Elements have to expect null.
		CMember() : Element(nullptr) {}
		std::string Name;
		CFormElm* Element;
	};

	CFormElmStruct(CForm* form, CFormElm* parentNode, const CFormDfn* parentDfn, uint32 parentIndex);
	// The base destructor runs after this part is gone and a virtual call from it no longer
	// reaches the struct's overrides, so the children have to be dealt with at this level.
	~CFormElmStruct() override;

	bool isStruct() const override { return true; }
	bool getStructSize(uint32& size) const override;
	bool getStructNodeName(uint32 element, std::string& result) const override;
	bool getStructNode(uint32 element, const UFormElm** result) const override;
	bool getStructNode(uint32 element, UFormElm** result) override;
	const CFormDfn* getStructDfn() const override;

	// Atoms keep the empty base version, so cleaning leaves an atom's Value as it is. Structs and
	// arrays override it because they have children.
	void clean() override;
	bool isUsed(const CForm* form) const override;
	void getFormName(std::string& result, const CFormElm* child = nullptr) const override;
	void getDependencies(std::set<std::string>& dependencies) const override;
	void unlink(CFormElm* child) override;
	xmlNodePtr write(xmlNodePtr root, const CForm* form, const char* structName = nullptr,
	                 bool forceWrite = false) const override;
	void warning(bool exception, const char* function, const char* format, ...) const override VX_PRINTF(4, 5);

	// Works from the definition alone, without any XML, whereas read takes both a node and the
	// definition that describes it.
	void build(const CFormDfn* dfn);
	void read(xmlNodePtr node, CFormLoader& loader, const CFormDfn* dfn, CForm* form);

	// Counted, so the definition stays loaded while a struct is shaped by it. For
	// CFormDfn::breakLoops such a struct is an outside holder, which lets the definition keep what
	// it names.
	VXMISC::CSmartPtr<CFormDfn> FormDfn;
	std::vector<CMember> Elements;

protected:
	// With the definition and its parents, as dfnChain lists them.
	void build(const CFormDfn* dfn, const std::vector<const CFormDfn*>& chain);
	// Node name and definition name are arguments, and the method is open to derived classes, so
	// plain and virtual structs can share one writer for their members and differ in the names.
	xmlNodePtr writeAs(xmlNodePtr root, const char* nodeName, const char* dfnName, const char* structName) const;
};

// A struct whose definition is named by the form and not by the entry in the parent definition, so
// two forms can fill the same entry with different members.
class CFormElmVirtualStruct : public CFormElmStruct
{
public:
	CFormElmVirtualStruct(CForm* form, CFormElm* parentNode, const CFormDfn* parentDfn, uint32 parentIndex);

	bool isVirtualStruct() const override { return true; }
	bool getDfnName(std::string& dfnName) const override;
	bool isUsed(const CForm* form) const override;
	xmlNodePtr write(xmlNodePtr root, const CForm* form, const char* structName = nullptr,
	                 bool forceWrite = false) const override;
	void warning(bool exception, const char* function, const char* format, ...) const override VX_PRINTF(4, 5);

	// Takes no definition because the form's own data names it. It hides the inherited read and
	// neither is virtual, so the static type decides: a call through a CFormElmStruct pointer runs
	// the version that expects a definition from the caller.
	void read(xmlNodePtr node, CFormLoader& loader, CForm* form);

	// Names the same definition that FormDfn points to. Setting this string alone leaves FormDfn
	// and the members of the former definition in place, so change them together.
	std::string DfnName;
};

// All items share one description, kept once in the array: FormDfn for struct items, Type for
// atoms.
class CFormElmArray : public CFormElm
{
public:
	class CElement
	{
	public:
		// As with struct members, an item can exist without an element, so an index below the size
		// does not guarantee a node.
		CElement() : Element(nullptr) {}
		std::string Name;
		CFormElm* Element;
	};

	CFormElmArray(CForm* form, const CFormDfn* formDfn, const CType* type, CFormElm* parentNode,
	              const CFormDfn* parentDfn, uint32 parentIndex);
	~CFormElmArray() override;

	bool isArray() const override { return true; }
	bool getArraySize(uint32& size) const override;
	bool getArrayNode(const UFormElm** result, uint32 index) const override;
	bool getArrayNode(UFormElm** result, uint32 index) override;
	bool getArrayNodeName(std::string& result, uint32 index) const override;
	bool getArrayValue(std::string& result, uint32 index, TEvalMode evaluate = EvalDefinitions,
	                   TValueOrigin* where = nullptr) const override;
	// Declaring any getArrayValue in this class hides every overload inherited under that name, so
	// the whole typed set is repeated next to the text version.
	VX_DORVAIN_DECLARE_TYPED_ARRAY_VALUES

	void clean() override;
	bool isUsed(const CForm* form) const override;
	// Finding the step of a child means searching Elements for its address. Starting from the
	// first item each time, naming 1000 items in order would take 1 + 2 + ... + 1000 = 500500
	// comparisons, which the remembered position avoids. That position is a hint, as items may
	// have been removed since.
	void getFormName(std::string& result, const CFormElm* child = nullptr) const override;
	void getDependencies(std::set<std::string>& dependencies) const override;
	void unlink(CFormElm* child) override;
	xmlNodePtr write(xmlNodePtr root, const CForm* form, const char* structName = nullptr,
	                 bool forceWrite = false) const override;
	void warning(bool exception, const char* function, const char* format, ...) const override VX_PRINTF(4, 5);

	// Needs neither definition nor type as argument, unlike the reads of structs and atoms,
	// because the constructor has already received both.
	void read(xmlNodePtr node, CFormLoader& loader, CForm* form);

	VXMISC::CSmartPtr<CFormDfn> FormDfn;
	// A plain pointer, while the entry of a definition holds its type counted. The array does not
	// keep the type alive, so whatever supplied it must last as long as the array.
	const CType* Type;
	std::vector<CElement> Elements;

private:
	bool checkArrayValue(uint32 index, bool structFirst) const;

	// Where the last item named was found: the items are mostly named in order, so the next
	// search starts there instead of at the first item.
	mutable size_t _NamedItem = 0;
};

// A leaf that stores its value as text. Numbers, booleans and colours are worked out from that
// text when they are asked for, so one atom can be read as several types.
class CFormElmAtom : public CFormElm
{
public:
	CFormElmAtom(CForm* form, CFormElm* parentNode, const CFormDfn* parentDfn, uint32 parentIndex);

	bool isAtom() const override { return true; }
	const CType* getType() const override { return Type; }
	bool getValue(std::string& result, TEvalMode evaluate = EvalDefinitions) const override;
	bool getValue(sint8& result, TEvalMode evaluate = EvalFull) const override;
	bool getValue(uint8& result, TEvalMode evaluate = EvalFull) const override;
	bool getValue(sint16& result, TEvalMode evaluate = EvalFull) const override;
	bool getValue(uint16& result, TEvalMode evaluate = EvalFull) const override;
	bool getValue(sint32& result, TEvalMode evaluate = EvalFull) const override;
	bool getValue(uint32& result, TEvalMode evaluate = EvalFull) const override;
	bool getValue(float& result, TEvalMode evaluate = EvalFull) const override;
	bool getValue(double& result, TEvalMode evaluate = EvalFull) const override;
	bool getValue(bool& result, TEvalMode evaluate = EvalFull) const override;
	bool getValue(VXMISC::CRGBA& result, TEvalMode evaluate = EvalFull) const override;

	// An atom that a form inherits from a parent form has the parent as its Form, so the answer is
	// false for the child form and true for the parent.
	bool isUsed(const CForm* form) const override { return Form == form; }
	void getFormName(std::string& result, const CFormElm* child = nullptr) const override;
	// An atom contributes no dependency, even when its text happens to be a file name.
	void getDependencies(std::set<std::string>&) const override {}
	void unlink(CFormElm* child) override;
	xmlNodePtr write(xmlNodePtr root, const CForm* form, const char* structName = nullptr,
	                 bool forceWrite = false) const override;
	void warning(bool exception, const char* function, const char* format, ...) const override VX_PRINTF(4, 5);

	void read(xmlNodePtr node, CFormLoader& loader, const CType* type, CForm* form);

	// Null becomes the empty text, since assigning a null pointer to a std::string is undefined.
	// Afterwards the two cannot be told apart. The text is not compared with Type here, so
	// unsuitable text is stored as it is.
	void setValue(const char* value) { Value = value ? value : ""; }
	// Gives the stored text untouched, whereas getValue takes an evaluation mode. Use this one
	// where the text must come back exactly as it was set.
	void getRawValue(std::string& result) const { result = Value; }

	const CType* Type;
	std::string Value;
};

} // namespace VXDORVAIN

#endif
