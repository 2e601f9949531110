// The popup menus of the particle editor's workspace tree, one per kind of item.
#include "resource.h"

namespace VXMI
{

using namespace VXUI;

namespace
{
// Builds the popup menu for a menu id: items() picks the entry list, and particleTreeMenu() hangs
// it under one unnamed top entry. The located menu and the system menu share the four bind lists,
// whose flag chooses between two command ids for the same label. The ids are plain numbers that
// must match those the command handlers test, such as 32976 for CmdSetActive in
// onSystemOrWorkspaceCommand.
std::vector<CMenuItemTemplate> bindParticle(bool systemMenu)
{
	// The located id comes first and the system id second. Both are written out because no fixed
	// offset links them: 32773 pairs with 2000, but 32865 with 32866.
	auto id = [systemMenu](UINT located, UINT system) { return systemMenu ? system : located; };
	return {{"&Point", id(32773, 2000)},          {"&LookAt", id(32774, 2001)},  {"&FanLight", id(32775, 2002)},
	        {"&Ribbon", id(32776, 2003)},         {"&TailDot", id(32777, 2004)}, {"&Mesh", id(32778, 2005)},
	        {"&ConstraintMesh", id(32779, 2006)}, {"F&ace", id(32780, 2007)},    {"&ShockWave", id(32813, 2008)},
	        {"Ri&bbon look at", id(32865, 32866)}};
}

// The flag changes one label too, the last, which differs in a capital letter. Gravity is 32786
// with false and 2009 with true.
std::vector<CMenuItemTemplate> bindForce(bool systemMenu)
{
	auto id = [systemMenu](UINT located, UINT system) { return systemMenu ? system : located; };
	return {
	    {"&Gravity", id(32786, 2009)},         {"&Directionnal force", id(32820, 2010)},
	    {"&Spring", id(32787, 2011)},          {"&Fluid friction", id(32816, 2012)},
	    {"&Central gravity", id(32821, 2013)}, {"Cylindric &vortex", id(32818, 2014)},
	    {"&Brownian move", id(32822, 2015)},   {systemMenu ? "&Magnetic Force" : "&Magnetic force", id(32867, 32868)}};
}

// The system ids run on from list to list, 2016 to 2020 here, between 2015 in the forces and 2021
// in the emitters. The run has no gap for a further zone.
std::vector<CMenuItemTemplate> bindZone(bool systemMenu)
{
	auto id = [systemMenu](UINT located, UINT system) { return systemMenu ? system : located; };
	return {{"&Plane", id(32788, 2016)},
	        {"&Sphere", id(32789, 2017)},
	        {"&Rectangle", id(32790, 2018)},
	        {"&Disc", id(32791, 2019)},
	        {"&Cylinder", id(32792, 2020)}};
}

std::vector<CMenuItemTemplate> bindEmitter(bool systemMenu)
{
	auto id = [systemMenu](UINT located, UINT system) { return systemMenu ? system : located; };
	return {{"&Directionnal", id(32781, 2021)}, {"&Omnidirectionnal", id(32782, 2022)}, {"&Rectangle", id(32783, 2023)},
	        {"&Conic", id(32784, 2024)},        {"&Spherical", id(32819, 2025)},        {"&Radial", id(32869, 32870)}};
}

// An entry with an empty text and id 0 parts two groups. One with a text, id 0 and a list opens a
// submenu, so it sends no command of its own.
std::vector<CMenuItemTemplate> items(int id)
{
	switch (id)
	{
		case 1017:
			return {{"&Instanciate", 32807},
			        {"", 0},
			        {"Bind &particle...", 0, 0, bindParticle(false)},
			        {"Bind &force...", 0, 0, bindForce(false)},
			        {"Bind &zone...", 0, 0, bindZone(false)},
			        {"Bind &emitter...", 0, 0, bindEmitter(false)},
			        {"Bind &sound", 32857},
			        {"Bind &light", 32957},
			        {"", 0},
			        {"&Copy located", 32885},
			        {"&Paste bindable", 32888},
			        {"Delete", 32793}};
		case 1025:
			return {{"&Copy bindable", 32887}, {"Delete", 32806}, {"", 0}, {"All LOD", 32823},
			        {"Lod 1", 32824},          {"Lod 2", 32825},  {"", 0}, {"extern ID", 32859}};
		case 1026:
			return {{"Set as acti&ve particle system", 32976},
			        {"&Save", 32808},
			        {"Save as ...", 32982},
			        {"&Clear content", 32803},
			        {"&Remove from workspace", 32975},
			        {"&Merge", 32864},
			        {"", 0},
			        {"&New located", 32804},
			        {"&Paste located", 32889},
			        {"", 0},
			        {"Bind &particle...", 0, 0, bindParticle(true)},
			        {"Bind &force...", 0, 0, bindForce(true)},
			        {"Bind &zone...", 0, 0, bindZone(true)},
			        {"Bind &emitter...", 0, 0, bindEmitter(true)},
			        {"Bind s&ound", 2026},
			        {"Bind &l&ight", 32958},
			        {"", 0},
			        {"Force &ZBias", 32967}};
		case 1056:
			return {{"&Delete", 32814}};
		case 1140:
			return {{"&Load", 32969},
			        {"&Save", 32970},
			        {"", 0},
			        {"&Insert new particle system(s)", 32972},
			        {"&Create new particle system", 32973},
			        {"Remove &all particle systems from workspace", 32981},
			        {"", 0},
			        {"Sort by &filename", 32977},
			        {"Sort by &name", 32978}};
		case 1142:
			// The short menu of a system that is not loaded. Reload acts only in that state, while
			// removal shares id 32975 with the full system menu, so its handler must cope with
			// both states.
			return {{"Reload ps", 32974}, {"&Remove from workspace", 32975}};
		default:
			// An unknown id gives an empty list, so the menu still has its top entry but nothing
			// under it.
			return {};
	}
}
} // namespace

CMenuTemplate particleTreeMenu(int id)
{
	return {id, {{"", 0, 0, items(id)}}};
}

} // namespace VXMI
