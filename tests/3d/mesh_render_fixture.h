// A scene on the recording driver with thin mesh instance models, for the mesh drawing tests.
#ifndef VX_TEST_3D_MESH_RENDER_FIXTURE_H
#define VX_TEST_3D_MESH_RENDER_FIXTURE_H

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "../misc/vector_stream.h"
#include "driver_null.h"
#include "vyx/3d/mesh_instance.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/shape.h"
#include "vyx/3d/skeleton_model.h"

namespace VXTEST
{

// The plain instance model, which a test binds to a skeleton itself (without bone usage); it
// also carries the MRM geometries drawn directly.
class CThinMeshInstance : public VX3D::CMeshInstance
{
public:
	static VX3D::CTransform* creator() { return new CThinMeshInstance; }
	~CThinMeshInstance() override { bindTo(nullptr); }
	void bindTo(VX3D::CSkeletonModel* skeleton)
	{
		_FatherSkeletonModel = skeleton;
		setStateFlag(IsSkinned, skeleton != nullptr);
	}
};

// An MRM instance bound to a skeleton of a scene, as the skeleton leaves it. Not the scene's
// model: it leaves on its own.
template <class TInstance> class CBoundInstance : public TInstance
{
public:
	~CBoundInstance() override { bind(nullptr, nullptr); }
	void bind(VX3D::CSkeletonModel* skeleton, VX3D::CScene* scene)
	{
		// Leaving a skeleton drops the skin caches, as switching the skin off does.
		if (!skeleton)
		{
			this->clearRawSkinCache();
			this->clearShiftedTriangleCache();
		}
		this->_FatherSkeletonModel = skeleton;
		this->_OwnerScene = scene;
		this->setStateFlag(VX3D::CTransform::IsSkinned, skeleton != nullptr);
	}
};

// A skeleton of the named bones, bone i with skin matrix skin(i). Bones only point to their
// descriptions: these outlive every skeleton of the tests.
template <class F> void skeletonWith(VX3D::CSkeletonModel& skeleton, const std::vector<std::string>& names, F skin)
{
	static std::deque<VX3D::CBoneBase> descs;
	for (size_t i = 0; i < names.size(); ++i)
	{
		VX3D::CBoneBase* base = &descs.emplace_back();
		base->BoneName = names[i];
		skeleton.Bones.emplace_back(base);
		skeleton.Bones.back().setBoneSkinMatrix(skin(VXMISC::uint32(i)));
	}
	skeleton.initBoneUsages();
}

class MeshRenderTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		VX3D::registerSerial3d();
		VX3D::CSceneModelRegistry::instance().clear();
		VX3D::CScene::registerBasics();
		VX3D::CScene::registerModel(VX3D::MeshInstanceClassId, VX3D::MeshBaseInstanceClassId,
		                            CThinMeshInstance::creator);
		Scene.initDefaultRoots();
		Scene.setDriver(&Drv);
	}
	void TearDown() override
	{
		Scene.release();
		// Buffers shared by every geometry outlive the test's driver.
		Drv.release();
		VX3D::CSceneModelRegistry::instance().clear();
		VX3D::CScene::registerBasics();
	}

	CThinMeshInstance* newInstance(VX3D::IShape* shape, size_t numMaterials)
	{
		auto* mi = static_cast<CThinMeshInstance*>(Scene.createModel(VX3D::MeshInstanceClassId));
		mi->Shape = shape;
		mi->Materials.resize(numMaterials);
		return mi;
	}
	// Two materials, the second blending: one opaque and one transparent pass.
	CThinMeshInstance* newBlendingInstance(VX3D::IShape* shape)
	{
		CThinMeshInstance* mi = newInstance(shape, 2);
		mi->Materials[1].setBlend(true);
		return mi;
	}

	// The draws since the last clear: (index buffer, first, count).
	struct CDraw
	{
		const VX3D::CIndexBuffer* IB;
		VXMISC::uint32 First, Count;
		bool operator==(const CDraw& o) const { return IB == o.IB && First == o.First && Count == o.Count; }
	};
	std::vector<CDraw> draws() const
	{
		std::vector<CDraw> out;
		for (const auto& d : Drv.getDraws())
			out.push_back({d.IndexBuffer, d.First, d.Count});
		return out;
	}
	// The log lines that start with one of the prefixes, in order.
	std::vector<std::string> calls(const std::vector<std::string>& prefixes) const
	{
		std::vector<std::string> out;
		for (const std::string& line : Drv.getCallLog())
			for (const std::string& p : prefixes)
				if (line.rfind(p, 0) == 0)
				{
					out.push_back(line.substr(0, line.find(' ')));
					break;
				}
		return out;
	}

	// The calls of a draw of numPasses passes that switches normalisation on and back off.
	static std::vector<std::string> normalizedDrawCalls(size_t numPasses)
	{
		std::vector<std::string> seq = {"setupModelMatrix", "enableNormalize", "activeVertexBuffer"};
		seq.insert(seq.end(), numPasses, "activeIndexBuffer");
		seq.push_back("enableNormalize");
		return seq;
	}

	VX3D::CDriverNull Drv;
	VX3D::CScene Scene{false};
};

// A level of detail, the LOD an MRM geometry chooses for it and the blend towards that LOD.
struct CLodChoice
{
	float Level;
	VXMISC::uint32 Lod;
	float Alpha;
};

// A draw of an MRM geometry at a triangle budget with render flags, and the passes of the LOD
// it should draw.
struct CLodDrawCase
{
	float Budget;
	VXMISC::uint32 Flags;
	VXMISC::uint32 Lod;
	std::vector<VXMISC::uint32> Passes;
};

template <class TGeom> void expectLodChoices(const TGeom& g, const std::vector<CLodChoice>& choices)
{
	for (const CLodChoice& c : choices)
	{
		float alpha = -1;
		EXPECT_EQ(g.chooseLod(c.Level, alpha), c.Lod) << c.Level;
		EXPECT_NEAR(alpha, c.Alpha, 1e-6f) << c.Level;
	}
}

// A shape as a shape file holds it, and the shape read back from such bytes.
inline std::vector<VXMISC::uint8> shapeFileBytes(VX3D::IShape* shape)
{
	CVectorStream out;
	VX3D::CShapeStream(shape).serial(out);
	return out.Bytes;
}

inline VXMISC::CSmartPtr<VX3D::IShape> readShapeFile(const std::vector<VXMISC::uint8>& bytes)
{
	CVectorStream in(true, bytes);
	VX3D::CShapeStream envelope;
	envelope.serial(in);
	return envelope.getShapePointer();
}

// Each cut of the bytes is refused.
inline void expectCutShapeFilesRefused(const std::vector<VXMISC::uint8>& bytes, const std::vector<size_t>& cuts)
{
	for (size_t cut : cuts)
	{
		CVectorStream part(true, std::vector<VXMISC::uint8>(bytes.begin(), bytes.begin() + long(cut)));
		VX3D::CShapeStream e;
		EXPECT_THROW(e.serial(part), VXMISC::EStream) << cut;
	}
}

} // namespace VXTEST

#endif
