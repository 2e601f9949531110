// The exporter object, its reports and the host helpers that every build step shares.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "export_vyx.h"
#include "vyx/3d/camera.h"
#include "vyx/misc/debug.h"
#include "vyx/misc/file.h"
#include "vyx/misc/number_text.h"

using namespace VXMISC;

namespace
{
constexpr Class_ID TargetCameraClassId(0x1002, 0);
// Only part A of the class ID is compared against this value and the one below, so any part B
// matches.
constexpr ULONG ParticleSystemClassPartA = 0x58ce2893;
constexpr ULONG DummyClassPartA = 0x876234;
} // namespace

CExportVyx::CExportVyx(bool errorInDialog, bool view, bool absolutePath, Interface* ip, std::string errorTitle,
                       const CExportOptions* options)
    : _Ip(ip), _AbsolutePath(absolutePath), _View(view), _ErrorInDialog(errorInDialog),
      _ErrorTitle(std::move(errorTitle))
{
	// The options are copied, so the caller's object may go away afterwards. A null pointer keeps
	// the defaults of _Options.
	if (options)
		_Options = *options;
}

void CExportVyx::outputMessage(const char* kind, const std::string& message)
{
	// The message box is modal: with _ErrorInDialog set, the export waits here until the user
	// closes it. Without an interface the box has no owner window.
	if (_ErrorInDialog)
		MessageBoxA(_Ip ? _Ip->GetMAXHWnd() : nullptr, message.c_str(), _ErrorTitle.c_str(), MB_OK | MB_ICONWARNING);
	// Always as text: a percent sign in the message is printed, never read as a format.
	mxs_thread_local(current_stdout)->printf("%s\n", message.c_str());
	const std::string scene = _Ip ? _Ip->GetCurFileName() : std::string();
	vxwarning("%s in max file %s : ", kind, scene.c_str());
	vxwarning("%s", message.c_str());
}

void CExportVyx::outputErrorMessage(const std::string& message)
{
	outputMessage("Error", message);
}

void CExportVyx::outputWarningMessage(const std::string& message)
{
	outputMessage("Warning", message);
}

// Parameters by name ------------------------------------------------------------------------

namespace
{

// Strings and file names may stand in for each other, singly or as tables, because readParam
// fetches both through GetStr. Other types must match exactly: asking for TYPE_INT does not accept
// a TYPE_BOOL parameter, although both are read into an int.
bool compatibleTypes(ParamType2 requested, ParamType2 actual)
{
	auto in = [](ParamType2 t, ParamType2 a, ParamType2 b) { return t == a || t == b; };
	if (in(requested, TYPE_STRING, TYPE_FILENAME))
		return in(actual, TYPE_STRING, TYPE_FILENAME);
	if (in(requested, TYPE_STRING_TAB, TYPE_FILENAME_TAB))
		return in(actual, TYPE_STRING_TAB, TYPE_FILENAME_TAB);
	return requested == actual;
}

// Reads one parameter as the requested type wants it; false when the read fails.
bool readParam(IParamBlock2& block, ParamID id, ParamType2 type, void* value, TimeValue time)
{
	Interval valid = FOREVER;
	// The type decides what value must point to: a float, an int (also for TYPE_BOOL), a Point3
	// (also for TYPE_RGBA), a std::string, a Texmap* or a std::vector. Nothing checks the pointer,
	// so a wrong pairing writes over foreign memory.
	switch (int(type))
	{
		case TYPE_FLOAT:
		case TYPE_PCNT_FRAC:
			return block.GetValue(id, time, *static_cast<float*>(value), valid) != 0;
		case TYPE_INT:
		case TYPE_BOOL:
			return block.GetValue(id, time, *static_cast<int*>(value), valid) != 0;
		case TYPE_RGBA:
		case TYPE_POINT3:
			return block.GetValue(id, time, *static_cast<Point3*>(value), valid) != 0;
		case TYPE_STRING:
		case TYPE_FILENAME:
		{
			// A null string is stored as an empty one and still counts as a successful read.
			const char* s = block.GetStr(id, time);
			*static_cast<std::string*>(value) = s ? s : "";
			return true;
		}
		case TYPE_TEXMAP:
			return block.GetValue(id, time, *static_cast<Texmap**>(value), valid) != 0;
		case TYPE_BOOL_TAB:
		{
			auto& list = *static_cast<std::vector<bool>*>(value);
			const int count = block.Count(id);
			// A negative count gives an empty list, and the loop below then does not run. Old
			// contents need no clearing, since each remaining entry is overwritten.
			list.resize(size_t(std::max(count, 0)), false);
			for (int l = 0; l < count; ++l)
				list[size_t(l)] = block.GetInt(id, time, l) != 0;
			return true;
		}
		case TYPE_STRING_TAB:
		case TYPE_FILENAME_TAB:
		{
			auto& list = *static_cast<std::vector<std::string>*>(value);
			const int count = block.Count(id);
			list.resize(size_t(std::max(count, 0)));
			for (int k = 0; k < count; ++k)
			{
				const char* s = block.GetStr(id, time, k);
				list[size_t(k)] = s ? s : "";
			}
			return true;
		}
		default:
			return false;
	}
}

// Calls found(block, id) for each parameter of that internal name (case matters), blocks and
// parameters in index order, until it answers true.
template <class TFound> bool findParamsNamed(Animatable& node, const std::string& name, TFound found)
{
	for (int b = 0; b < node.NumParamBlocks(); ++b)
	{
		IParamBlock2* block = node.GetParamBlock(b);
		if (!block)
			continue;
		for (int p = 0; p < block->NumParams(); ++p)
		{
			// Parameter IDs need not be consecutive, so the index is translated before the
			// definition is asked for.
			const ParamID id = block->IndextoID(p);
			const ParamDef& def = block->GetParamDef(id);
			// A parameter without an internal name is compared as an empty string, because
			// comparing a std::string with a null pointer is undefined. When found answers false,
			// the search goes on to the next parameter of the same name.
			if (name == (def.int_name ? def.int_name : "") && found(*block, id))
				return true;
		}
	}
	return false;
}

// Walks the animatable and its sub-animatables depth first, in order, until visit answers true.
// visit(a, parent, i, again) is called for each sub-animatable i of parent reached (the first one
// with no parent); again when a was reached before, whose subs are then not walked again: a scene
// file may link them in a cycle, reach one by many paths or chain them deeper than the stack.
template <class TVisit> bool walkSubAnims(Animatable& first, TVisit visit)
{
	struct CStep
	{
		Animatable* Anim;
		Animatable* Parent;
		int Index;
	};
	// An explicit stack replaces recursion. The first entry has a null parent and index -1, so a
	// visitor must test the parent before it uses the index.
	std::vector<CStep> todo{{&first, nullptr, -1}};
	std::unordered_set<Animatable*> searched;
	while (!todo.empty())
	{
		const CStep step = todo.back();
		todo.pop_back();
		// An animatable is marked when it is taken off the stack, not when it is pushed, which
		// keeps the depth-first order. One reached again is still shown to visit, since it may
		// hang under another name there.
		const bool again = !searched.insert(step.Anim).second;
		if (visit(*step.Anim, step.Parent, step.Index, again))
			return true;
		if (again)
			continue;
		// Subs are pushed last to first so that the first is popped first: with three subs the
		// pushes are 2, 1, 0, and everything below sub 0 is walked before sub 1.
		for (int i = step.Anim->NumSubs(); i-- > 0;)
			if (Animatable* sub = step.Anim->SubAnim(i))
				todo.push_back({sub, step.Anim, i});
	}
	return false;
}

} // namespace

bool CExportVyx::getValueByNameUsingParamBlock2(Animatable& node, const std::string& name, ParamType2 type, void* value,
                                                TimeValue time)
{
	// A parameter of the right name but the wrong type is reported and answered with false, so the
	// walk continues and a compatible one further on can still supply the value.
	const auto read = [&](IParamBlock2& block, ParamID id)
	{
		const ParamType2 actual = block.GetParameterType(id);
		if (!compatibleTypes(type, actual))
		{
			vxwarning("Invalid type specified for pblock2 value with name '%s', given type '%u', found '%u'",
			          name.c_str(), unsigned(type), unsigned(actual));
			return false;
		}
		return readParam(block, id, type, value, time);
	};
	// Animatables met again are skipped: their parameters have been tried already, and a type
	// mismatch would be reported twice.
	return walkSubAnims(node, [&](Animatable& a, Animatable*, int, bool again)
	                    { return !again && findParamsNamed(a, name, read); });
}

Control* CExportVyx::getControllerByName(Animatable& node, const std::string& name)
{
	Control* control = nullptr;
	// The name can match in two ways: as the label the parent gives a sub-animatable, or as a
	// parameter's internal name. The label is tested even when the animatable was reached before,
	// because another parent may label it differently.
	walkSubAnims(node,
	             [&](Animatable& a, Animatable* parent, int index, bool again)
	             {
		             // A sub-animatable of the name that is a controller answers before what it holds.
		             if (parent && parent->SubAnimName(index) == name)
			             if (void* c = a.GetInterface(I_CONTROL))
			             {
				             control = static_cast<Control*>(c);
				             return true;
			             }
		             // The first parameter of the name answers, even without a controller.
		             return !again && findParamsNamed(a, name,
		                                              [&](IParamBlock2& block, ParamID id)
		                                              {
			                                              control = block.GetController(id, 0);
			                                              return true;
		                                              });
	             });
	// Null means either that nothing had the name or that the first parameter of that name has no
	// controller.
	return control;
}

Modifier* CExportVyx::getModifier(INode& node, Class_ID modifierClass)
{
	// The modifiers are read from the object reference, because the evaluated object is the result
	// of the stack and no longer lists them.
	Object* object = node.GetObjectRef();
	if (!object)
		return nullptr;
	const ObjectState& os = node.EvalWorldState(0);
	// The evaluated result decides whether the node qualifies: geometry and lights do, other kinds
	// such as shapes or helpers give null. A node that evaluates to no object is still searched.
	if (os.obj && os.obj->SuperClassID() != GEOMOBJECT_CLASS_ID && os.obj->SuperClassID() != LIGHT_CLASS_ID)
		return nullptr;
	// Derived objects can be chained, each with its own modifiers. The walk starts at the top of
	// the stack and goes down to the base object, so of two modifiers of the class the upper one
	// is returned.
	while (object && object->SuperClassID() == GEN_DERIVOB_CLASS_ID)
	{
		auto* derived = static_cast<IDerivedObject*>(object);
		for (int m = 0; m < derived->NumModifiers(); ++m)
		{
			Modifier* mod = derived->GetModifier(m);
			if (mod && mod->ClassID() == modifierClass)
				return mod;
		}
		object = derived->GetObjRef();
	}
	return nullptr;
}

bool CExportVyx::isClassIdCompatible(Animatable& anim, Class_ID classId)
{
	// A class ID whose part B is zero also works as a superclass test:
	// Class_ID(GEOMOBJECT_CLASS_ID, 0) matches any geometry object, whatever its own class.
	return anim.ClassID() == classId || (classId.PartB() == 0 && anim.SuperClassID() == classId.PartA());
}

// The caller's result must point to the type that resultType names. True says that nothing was
// thrown; a null script value or an unlisted resultType leaves result untouched, so the caller
// should initialise it.
bool CExportVyx::scriptEvaluate(const std::string& script, void* result, int resultType)
{
	try
	{
		Value* v = ExecuteScript(script);
		if (v)
		{
			switch (resultType)
			{
				case ScriptFloat:
					*static_cast<float*>(result) = v->to_float();
					break;
				case ScriptBool:
					*static_cast<bool*>(result) = v->to_bool() != 0;
					break;
				case ScriptInt:
					*static_cast<int*>(result) = v->to_int();
					break;
				case ScriptNode:
					*static_cast<INode**>(result) = v->to_node();
					break;
				default:
					break;
			}
		}
	}
	catch (...)
	{
		return false;
	}
	return true;
}

INode* CExportVyx::getRootNode() const
{
	return _Ip ? _Ip->GetRootNode() : nullptr;
}

// Conversions ---------------------------------------------------------------------------------

void CExportVyx::convertVector(CVector& dst, const Point3& src)
{
	dst = CVector(src.x, src.y, src.z);
}

void CExportVyx::convertMatrix(CMatrix& dst, const Matrix3& src)
{
	CVector i, j, k, p;
	// The host multiplies row vectors, so rows 0 to 2 are the images of the three axes and row 3
	// is the translation. They become the I, J and K axes and the position here.
	convertVector(i, src.GetRow(0));
	convertVector(j, src.GetRow(1));
	convertVector(k, src.GetRow(2));
	convertVector(p, src.GetRow(3));
	dst.identity();
	dst.setRot(i, j, k);
	dst.setPos(p);
}

void CExportVyx::convertMatrix(Matrix3& dst, const CMatrix& src)
{
	auto point = [](const CVector& v) { return Point3(v.x, v.y, v.z); };
	dst.IdentityMatrix();
	dst.SetRow(0, point(src.getI()));
	dst.SetRow(1, point(src.getJ()));
	dst.SetRow(2, point(src.getK()));
	dst.SetRow(3, point(src.getPos()));
	// IdentityMatrix flags the translation as identity. The flag has to be cleared for the
	// position written to row 3 to count in the host's matrix arithmetic.
	dst.ClearIdentFlag(POS_IDENT);
}

void CExportVyx::convertColor(CRGBA& dst, const Color& src)
{
	// Adding 0.5 rounds to the nearest step, and clamping before the cast keeps bright or negative
	// colours from wrapping: 0.5 gives 128, 1.0 gives 255.5 and is cut to 255, -0.2 gives 0.
	auto channel = [](float c) { return uint8(int(std::clamp(c * 255.f + 0.5f, 0.f, 255.f))); };
	dst = CRGBA(channel(src.r), channel(src.g), channel(src.b), 255);
}

void CExportVyx::convertUVMatrix(const Matrix3& uvTransform, CMatrix& textureMatrix)
{
	CMatrix m;
	convertMatrix(m, uvTransform);
	// Flip v, apply the host transform, flip v back: (u, v, w) -> (u, 1 - v, w) on both sides.
	CMatrix flip;
	// The flip is its own inverse, so one matrix serves on both sides. With a host offset of +0.1
	// in v, v = 0.25 becomes 0.75, then 0.85, then 0.15: the offset arrives as -0.1.
	flip.identity();
	flip.setRot(CVector(1, 0, 0), CVector(0, -1, 0), CVector(0, 0, 1));
	flip.setPos(CVector(0, 1, 0));
	CMatrix fm;
	fm.setMulMatrix(flip, m);
	textureMatrix.setMulMatrix(fm, flip);
}

void CExportVyx::decompMatrix(CVector& scale, CQuat& rotation, CVector& position, const Matrix3& src)
{
	AffineParts parts;
	decomp_affine(src, &parts);
	convertVector(position, parts.t);
	// Host quaternions turn the opposite way. Since q and -q are the same rotation, negating w
	// alone gives the inverse turn.
	rotation = CQuat(parts.q.x, parts.q.y, parts.q.z, -parts.q.w);
	// parts.f is the sign of the determinant, 1 or -1. A mirrored matrix gets all three scales
	// negated: a mirror in x alone comes out as scale (-1, -1, -1) with a half turn about x in the
	// rotation.
	scale = parts.f * convertScale(ScaleValue(parts.k, parts.u));
}

CVector CExportVyx::convertScale(const ScaleValue& value)
{
	Matrix3 u;
	value.q.MakeMatrix(u);
	// The host scales along axes of its own, given by the quaternion. Turning into those axes,
	// scaling and turning back expresses the stretch in the node's axes.
	const Matrix3 stretch = Inverse(u) * ScaleMatrix(value.s) * u;
	CMatrix s;
	convertMatrix(s, stretch);
	// Only the diagonal is kept, so a stretch along tilted axes loses its shear. A factor of 2
	// along the diagonal between x and y returns (1.5, 1.5, 1).
	return CVector(s.getI().x, s.getJ().y, s.getK().z);
}

void CExportVyx::getLocalMatrix(Matrix3& dst, INode& node, TimeValue time)
{
	dst = node.GetNodeTM(time);
	// With row vectors the parent's inverse goes on the right. A node without a parent keeps its
	// world matrix.
	if (INode* parent = node.GetParentNode())
		dst = dst * Inverse(parent->GetNodeTM(time));
}

// Nodes and materials -------------------------------------------------------------------------

std::string CExportVyx::getName(INode& node)
{
	return node.GetName();
}

std::string CExportVyx::getName(MtlBase& material)
{
	return material.GetName();
}

namespace
{
bool hasInstanceShapeData(Animatable& a)
{
	AppDataChunk* c =
	    a.GetAppDataChunk(VYX3D_APPDATA_CLASS_ID, VYX3D_APPDATA_SUPER_CLASS_ID, VYX3D_APPDATA_INSTANCE_SHAPE);
	return c && c->data;
}
} // namespace

bool CExportVyx::hasInstanceShape(INode& node)
{
	Object* obj = node.EvalWorldState(0).obj;
	return hasInstanceShapeData(node) || (obj && hasInstanceShapeData(*obj));
}

std::string CExportVyx::getVyxObjectName(INode& node)
{
	Object* obj = node.EvalWorldState(0).obj;
	// A particle system is named after its particle file. If that parameter cannot be read, the
	// name is looked up as for other nodes.
	if (obj && obj->ClassID().PartA() == ParticleSystemClassPartA)
	{
		std::string fileName;
		if (getValueByNameUsingParamBlock2(node, "ps_file_name", TYPE_STRING, &fileName, 0))
			return CFile::getFilename(fileName);
	}
	const auto hasData = hasInstanceShapeData;
	// Data on the node takes precedence over data on its object. The node's entry is returned as
	// stored, the object's is reduced to its file name, and an empty entry falls back to the
	// node's name.
	if (hasData(node))
	{
		const std::string name = getScriptAppData(node, VYX3D_APPDATA_INSTANCE_SHAPE, std::string());
		return name.empty() ? getName(node) : name;
	}
	if (obj && hasData(*obj))
	{
		const std::string name = getScriptAppData(*obj, VYX3D_APPDATA_INSTANCE_SHAPE, std::string());
		return name.empty() ? getName(node) : CFile::getFilename(name);
	}
	return getName(node);
}

bool CExportVyx::isMesh(INode& node, TimeValue time, bool excludeCollision)
{
	Object* obj = node.EvalWorldState(time).obj;
	if (!obj || !obj->CanConvertToType(triObjectClassID))
		return false;
	return !(excludeCollision && getScriptAppData(node, VYX3D_APPDATA_COLLISION, 0) == 1);
}

bool CExportVyx::isCamera(INode& node, TimeValue time)
{
	Object* obj = node.EvalWorldState(time).obj;
	return obj && obj->CanConvertToType(TargetCameraClassId);
}

bool CExportVyx::isDummy(INode& node, TimeValue time)
{
	Object* obj = node.EvalWorldState(time).obj;
	return obj && obj->ClassID().PartA() == DummyClassPartA;
}

bool CExportVyx::isVegetable(INode& node)
{
	return getScriptAppData(node, VYX3D_APPDATA_VEGETABLE, 0) != 0;
}

bool CExportVyx::isLodCharacter(INode& node)
{
	return getScriptAppData(node, VYX3D_APPDATA_CHARACTER_LOD, 0) != 0;
}

bool CExportVyx::hasLightMap(INode& node, TimeValue time)
{
	return isMesh(node, time, true) && getLightMapMaterial(node);
}

Mtl* CExportVyx::getLightMapMaterial(INode& node)
{
	Mtl* mtl = node.GetMtl();
	if (!mtl)
		return nullptr;
	auto lightMapped = [](Mtl& m)
	{
		// This must be an int: a TYPE_BOOL parameter is written through an int pointer, which
		// would overrun a bool.
		int on = 0;
		return getValueByNameUsingParamBlock2(m, "bLightMap", TYPE_BOOL, &on, 0) && on != 0;
	};
	// A material with sub-materials is not asked itself; the first light-mapped one among its
	// direct sub-materials is returned.
	if (mtl->NumSubMtls() == 0)
		return lightMapped(*mtl) ? mtl : nullptr;
	for (int i = 0; i < mtl->NumSubMtls(); ++i)
		if (Mtl* sub = mtl->GetSubMtl(i); sub && lightMapped(*sub))
			return sub;
	return nullptr;
}

void CExportVyx::getObjectNodes(std::vector<INode*>& nodes, TimeValue time, INode* from)
{
	if (!from)
		from = getRootNode();
	if (!from)
		return;
	if (from->EvalWorldState(time).obj)
		nodes.push_back(from);
	// Parents are listed before their children. The null test matters for the recursion: a null
	// child passed as from would start over at the root.
	for (int i = 0; i < from->NumberOfChildren(); ++i)
		if (INode* child = from->GetChildNode(i))
			getObjectNodes(nodes, time, child);
}

std::vector<std::string> CExportVyx::getLodNames(Animatable& node)
{
	std::vector<std::string> names;
	// The count comes from the scene file. Clamping it keeps the loop within the IDs set aside for
	// LOD names, and a negative count gives no names.
	const int count =
	    std::clamp(getScriptAppData(node, VYX3D_APPDATA_LOD_NAME_COUNT, 0), 0, int(VYX3D_APPDATA_LOD_NAME_COUNT_MAX));
	for (int i = 0; i < count; ++i)
	{
		std::string name = getScriptAppData(node, VYX3D_APPDATA_LOD_NAME + uint32_t(i), std::string());
		if (!name.empty())
			names.push_back(std::move(name));
	}
	return names;
}

void CExportVyx::getLodNodes(std::set<INode*>& lodNodes, INode* from)
{
	if (!from)
		from = getRootNode();
	if (!from || !_Ip)
		return;
	for (const std::string& name : getLodNames(*from))
		if (INode* lod = _Ip->GetINodeByName(name.c_str()))
			lodNodes.insert(lod);
	for (int i = 0; i < from->NumberOfChildren(); ++i)
		if (INode* child = from->GetChildNode(i))
			getLodNodes(lodNodes, child);
}

void CExportVyx::getLodOwners(INode* lod, std::set<INode*>& owners, INode* from)
{
	if (!from)
		from = getRootNode();
	if (!from || !_Ip)
		return;
	// Names are compared by the node they resolve to, and one match is enough for an owner. lod
	// must not be null, since a name that finds no node would equal it.
	for (const std::string& name : getLodNames(*from))
		if (_Ip->GetINodeByName(name.c_str()) == lod)
		{
			owners.insert(from);
			break;
		}
	for (int i = 0; i < from->NumberOfChildren(); ++i)
		if (INode* child = from->GetChildNode(i))
			getLodOwners(lod, owners, child);
}

std::string CExportVyx::getAnimatedLight(INode& light)
{
	std::string name = getScriptAppData(light, VYX3D_APPDATA_LM_ANIMATED_LIGHT, std::string());
	// These entries are turned into an empty name, the same result as for a light without an
	// entry, so callers need to test for just one case.
	if (name == "Sun" || name == "GlobalLight" || name == "(Use VyxLight Modifier)")
		name.clear();
	return name;
}

int CExportVyx::getLightGroup(INode& light)
{
	return getScriptAppData(light, VYX3D_APPDATA_LM_LIGHT_GROUP, 0);
}

void CExportVyx::buildCamera(VX3D::CCameraDesc& info, INode& node, TimeValue time)
{
	Object* obj = node.EvalWorldState(time).obj;
	if (!obj || !obj->CanConvertToType(TargetCameraClassId))
		return;
	// The conversion may return the object itself or a new one that belongs to the caller. info
	// stays unchanged if there is no conversion, no camera interface or no target node.
	Object* converted = obj->ConvertToType(time, TargetCameraClassId);
	if (!converted)
		return;
	auto* camera = dynamic_cast<CameraObject*>(converted);
	INode* target = node.GetTarget();
	if (camera && target)
	{
		info.TargetMode = true;
		info.UseFov = true;
		convertVector(info.Pos, node.GetNodeTM(time).GetTrans());
		convertVector(info.TargetPos, target->GetNodeTM(time).GetTrans());
		info.Roll = 0.f;
		Interval valid = FOREVER;
		info.Fov = camera->GetFOV(time, valid);
	}
	// Only a newly made object may be deleted; otherwise the scene's own camera would be
	// destroyed. It comes last because camera points into the converted object.
	if (converted != obj)
		converted->DeleteThis();
}

// Numbers as text -------------------------------------------------------------------------------

bool toFloatEnglish(const std::string& text, float& value)
{
	std::string copy = text;
	// Only the first comma becomes a decimal point, so "1,5" reads as 1.5.
	if (size_t comma = copy.find(','); comma != std::string::npos)
		copy[comma] = '.';
	const char* end = nullptr;
	const float v = scanFloat(copy.c_str(), &end);
	// If the scan did not advance, there was no number, and value keeps what it held. Text after a
	// number is not an error.
	if (end == copy.c_str())
		return false;
	value = v;
	return true;
}

float toFloatEnglish(const std::string& text)
{
	// Unreadable text and a real zero both return 0; the overload with the reference parameter
	// tells them apart.
	float value = 0.f;
	return toFloatEnglish(text, value) ? value : 0.f;
}

std::string toStringEnglish(float value)
{
	// %g keeps six significant digits, so 1234567 is written as 1.23457e+06 and does not read back
	// exactly.
	return formatReal("%g", value);
}

std::string toStringEnglish(int value)
{
	return std::to_string(value);
}

void setEnglishNumericLocale() {}

void restoreNumericLocale() {}
