// The particle editor's workspace file (.pws): XML naming the workspace and its systems' files.
#include "fuzz_target.h"
#include "particle_workspace.h"
#include "vyx/misc/i_xml.h"
#include "vyx/misc/o_xml.h"

using namespace VXMISC;
using namespace VYXFUZZ;

namespace
{

void read(const uint8_t* data, size_t size)
{
	CMemStream in(true);
	fillInput(in, data, size);
	CIXml xml;
	if (!xml.init(in))
		return;
	VXMI::CParticleWorkspace ws;
	ws.serial(xml);
}

std::string write(VXMI::CParticleWorkspace& ws)
{
	CMemStream s;
	{
		COXml xml;
		xml.init(&s);
		ws.serial(xml);
	}
	return std::string(reinterpret_cast<const char*>(s.buffer()), s.length());
}

void writeSeeds(CFuzzSeeds& seeds)
{
	// An empty workspace, then one of two systems of node versions 2 and 0, read and written
	// again so that the writer gives every field.
	VXMI::CParticleWorkspace empty;
	seeds.add(write(empty));
	const std::string pws = "<?xml version=\"1.0\"?><PARTICLE_WORKSPACE><VERSION>0</VERSION><NAME><S>fx</S></NAME>"
	                        "<PS_LIST><NUM_NODES>2</NUM_NODES><PROJECT_FILE><VERSION>2</VERSION><RELATIVE_PATH>"
	                        "<S>.\\a.ps</S></RELATIVE_PATH><TRIGGER_ANIMATION><S>walk</S></TRIGGER_ANIMATION>"
	                        "<PARENT_SKEL_NAME><S>body.skel</S></PARENT_SKEL_NAME><PARENT_BONE_NAME><S>hand</S>"
	                        "</PARENT_BONE_NAME></PROJECT_FILE><PROJECT_FILE><VERSION>0</VERSION><RELATIVE_PATH>"
	                        "<S>..\\b.ps</S></RELATIVE_PATH></PROJECT_FILE></PS_LIST></PARTICLE_WORKSPACE>";
	VXMI::CParticleWorkspace two;
	try
	{
		CMemStream in(true);
		in.fillFrom(reinterpret_cast<const uint8*>(pws.data()), uint32(pws.size()));
		CIXml xml;
		if (xml.init(in))
			two.serial(xml);
	}
	catch (const Exception&)
	{
	}
	seeds.add(write(two));
}

const CFuzzTarget target("model_inspector_workspace", read, writeSeeds);

} // namespace
