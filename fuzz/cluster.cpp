// A cluster record, as instance-group files hold it, read into a fresh cluster, placed, queried
// and written back.
#include "fuzz_target.h"
#include "vyx/3d/cluster.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CMemStream s(true);
	fillInput(s, data, size);
	CCluster cluster;
	cluster.serial(s);
	CMatrix m;
	m.identity();
	m.setPos(CVector(1.f, 2.f, 3.f));
	// Placed before the queries, so that they run on a cluster moved off the origin.
	cluster.setWorldMatrix(m);
	// The answers of the three queries are dropped: they only have to run through on whatever
	// volume was read.
	cluster.isIn(CVector(0.f, 0.f, 0.f));
	cluster.isIn(CVector(0.f, 0.f, 0.f), 1.f);
	CVector a(-10.f, -10.f, -10.f), b(10.f, 10.f, 10.f);
	cluster.isIn(a, b);
	CMemStream out;
	cluster.serial(out);
}

void writeSeeds(CFuzzSeeds& seeds)
{
	CCluster cluster;
	cluster.ClusterName = "room";
	// Two triangles sharing the edge from the origin to (1, 0, 0), one in the plane z = 0, the
	// other in y = 0.
	cluster.makeVolume(CVector(0.f, 0.f, 0.f), CVector(1.f, 0.f, 0.f), CVector(0.f, 1.f, 0.f));
	cluster.makeVolume(CVector(0.f, 0.f, 0.f), CVector(0.f, 0.f, 1.f), CVector(1.f, 0.f, 0.f));
	cluster.SeesFather = true;
	CMemStream plain;
	cluster.serial(plain);
	seeds.add(plain);
	// The same cluster goes on, so the second seed keeps the volume and SeesFather and adds the
	// sound settings.
	cluster.setSoundGroup("hall");
	cluster.setEnvironmentFx("cave");
	cluster.HearsFather = true;
	CMemStream sound;
	cluster.serial(sound);
	seeds.add(sound);
}

const CFuzzTarget target("cluster", read, writeSeeds);

} // namespace
