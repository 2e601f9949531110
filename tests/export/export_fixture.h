// What the export tests share: a host interface over a fresh scene, recorded message boxes and
// a clean utility object, all put back when a test ends.
#ifndef VX_EXPORT_FIXTURE_H
#define VX_EXPORT_FIXTURE_H

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/sdk.h"
#include "host_import.h"
#include "vyx/3d/shape.h"
#include "vyx/misc/common.h"
#include "vyx/misc/file.h"
#include "vyx/misc/vector.h"
#include "test_support.h"
#include "ui/model.h"
#include "vyx_3dsmax_shared.h"
#include "vyx_export.h"
#include "win/message_box.h"

namespace VXEXPORTTEST
{

inline bool near(const VXMISC::CVector& a, const VXMISC::CVector& b, float eps = 1e-4f)
{
	return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
}

// What the plug-ins tell their user while it lives, as a batch host would be handed it: the
// warnings of calls that go on and the reasons calls fail for. The tellers before come back.
class CToldTexts
{
public:
	CToldTexts()
	{
		Warnings.clear();
		Failures.clear();
		_Warning = SetUserWarningTeller([](const std::string& text) { Warnings.push_back(text); });
		_Failure = SetUserFailureTeller([](const std::string& text) { Failures.push_back(text); });
	}
	~CToldTexts()
	{
		SetUserWarningTeller(_Warning);
		SetUserFailureTeller(_Failure);
	}
	CToldTexts(const CToldTexts&) = delete;
	CToldTexts& operator=(const CToldTexts&) = delete;

	static inline std::vector<std::string> Warnings, Failures;

private:
	TUserWarningTeller _Warning, _Failure;
};

class CExportTest : public testing::Test
{
protected:
	void SetUp() override
	{
		_PreviousHandler = VXWIN::setMessageBoxHandler(&Boxes);
		theListener().Clear();
		static int counter = 0;
		CfgDir = VXTEST::workDir() / ("plugcfg_" + std::to_string(++counter));
		std::filesystem::create_directories(CfgDir);
		Ip.SetDir(APP_PLUGCFG_DIR, CfgDir.string());
		// A viewer library another test loaded stays resident: a launch finds none unless the
		// test loads its own (else the real viewer's loop would run with nobody to end it).
		CVyxExport::FindViewerModule = nullptr;
		// Headless, whatever the test program's display: an unscripted dialog ends by its close box.
		CVyxExport::HasDisplay = [] { return false; };
	}
	void TearDown() override
	{
		CVyxExport::FindViewerModule = &CVyxExport::findLinkedViewerModule;
		CVyxExport::HasDisplay = &CVyxExport::displayIsSet;
		delete theCVyxExport._ExportVyx;
		theCVyxExport._ExportVyx = nullptr;
		theCVyxExport._Ip = nullptr;
		theCVyxExport._ErrorInDialog = true;
		theCVyxExport._TerminateOnError = false;
		theExportOptions = CExportOptions();
		theIP = nullptr;
		VXUI::reset();
		VXWIN::setMessageBoxHandler(_PreviousHandler);
		theListener().Clear();
		collectValues();
	}

	// A node of the scene with an object (owned by the node) and a name.
	INode* addNode(const char* name, Object* object, INode* parent = nullptr)
	{
		INode* n = Ip.CreateObjectNode(object);
		n->SetName(name);
		if (parent)
			parent->AttachChild(n);
		return n;
	}
	static TriObject* mesh() { return CreateNewTriObject(); }

	// A new parameter in the first block of a, set at time 0.
	static void param(Animatable& a, const char* name, ParamType2 type, int value)
	{
		IParamBlock2* b = a.GetParamBlock(0);
		const ParamID id = ParamID(b->NumParams() + 1);
		b->AddParam(id, name, type);
		b->SetValue(id, 0, value);
	}
	static void param(Animatable& a, const char* name, ParamType2 type, float value)
	{
		IParamBlock2* b = a.GetParamBlock(0);
		const ParamID id = ParamID(b->NumParams() + 1);
		b->AddParam(id, name, type);
		b->SetValue(id, 0, value);
	}
	static void param(Animatable& a, const char* name, const Point3& value)
	{
		IParamBlock2* b = a.GetParamBlock(0);
		const ParamID id = ParamID(b->NumParams() + 1);
		b->AddParam(id, name, TYPE_RGBA);
		b->SetValue(id, 0, value);
	}
	static void param(Animatable& a, const char* name, const char* value)
	{
		IParamBlock2* b = a.GetParamBlock(0);
		const ParamID id = ParamID(b->NumParams() + 1);
		b->AddParam(id, name, TYPE_STRING);
		b->SetValue(id, 0, value);
	}
	static void param(Animatable& a, const char* name, Texmap* value)
	{
		IParamBlock2* b = a.GetParamBlock(0);
		const ParamID id = ParamID(b->NumParams() + 1);
		b->AddParam(id, name, TYPE_TEXMAP);
		b->SetValue(id, 0, value);
	}

	std::string cfgPath() const { return (CfgDir / "VyxExportScene.cfg").string(); }

	// The test models' skinned glTF imported into a fresh scene; body is its skinned mesh. Skips
	// the test when the models are not installed (the caller returns on IsSkipped()).
	static void importSimpleSkin(INode*& body, const CImportOptions& options = CImportOptions())
	{
		const std::string model = "/usr/share/assimp/models/glTF2/simple_skin/simple_skin.gltf";
		if (!std::filesystem::exists(model))
			GTEST_SKIP() << "assimp-testmodels is not installed";
		Interface* ip = GetCOREInterface();
		ip->ResetScene();
		std::string error;
		ASSERT_TRUE(ImportModel(ip, model, options, &error)) << error;
		body = ip->GetINodeByName("nodes[0]");
		ASSERT_NE(body, nullptr);
	}

	Interface Ip;
	VXWIN::CScriptedMessageBoxes Boxes;
	std::filesystem::path CfgDir;

private:
	VXWIN::IMessageBoxHandler* _PreviousHandler = nullptr;
};

inline std::string readAll(const std::filesystem::path& p)
{
	std::ifstream in(p, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeAll(const std::filesystem::path& p, const std::string& text)
{
	std::ofstream(p, std::ios::binary) << text;
}

// The shape a file holds, or null when it does not read.
inline std::unique_ptr<VX3D::IShape> readShape(const std::filesystem::path& p)
{
	VXMISC::CIFile in;
	if (!in.open(p.string()))
		return nullptr;
	VX3D::CShapeStream stream;
	try
	{
		stream.serial(in);
	}
	catch (const VXMISC::Exception&)
	{
		return nullptr;
	}
	return std::unique_ptr<VX3D::IShape>(stream.getShapePointer());
}

// A closed box of 8 corners and 12 flat triangles; moved shifts corner 0, extraVertices adds
// unused ones.
inline TriObject* boxObject(Point3 moved = Point3(0, 0, 0), int extraVertices = 0)
{
	TriObject* t = CreateNewTriObject();
	Mesh& m = t->GetMesh();
	m.setNumVerts(8 + extraVertices);
	for (int i = 0; i < 8 + extraVertices; ++i)
		m.verts[i] = Point3(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1));
	m.verts[0] = m.verts[0] + moved;
	const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
	                          {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
	m.setNumFaces(12);
	for (int f = 0; f < 12; ++f)
		m.faces[f].setVerts(faces[f][0], faces[f][1], faces[f][2]);
	return t;
}

} // namespace VXEXPORTTEST

#endif
