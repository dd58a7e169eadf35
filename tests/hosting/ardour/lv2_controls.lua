-- Run by tests/hosting/ardour_lv2.sh in Ardour's headless Lua interpreter:
--   ardour7-lua lv2_controls.lua create|reload SESSION_DIR CONTROLS_FILE SCALES_FILE
-- CONTROLS_FILE has one line per control port, as the bundle describes it:
--   index symbol name default minimum maximum kind
-- (kind: float, toggle, integer or choice); SCALES_FILE one line per
-- enumeration: index value:label;value:label... Ardour must offer each
-- label with its value (it keys choices by label, and labels it reads as
-- equal collapse into one). "create" makes a session on the
-- dummy back-end with Orvanta on a stereo track, checks every control, sets
-- a few and saves; "reload" opens that session and checks every control
-- again, the set ones at their new values. Each finding is one line; the last
-- line is "RESULT ok" or "RESULT failed N".

local mode, dir, controls_file, scales_file = arg[1], arg[2], arg[3], arg[4]
local session_name = "orvanta-lv2"
local failures = 0
local function fail(text)
	failures = failures + 1
	print("FAIL " .. text)
end
local function near(a, b) return math.abs(a - b) <= 1e-4 * math.max(1, math.abs(b)) end

-- Set before saving; read back after reloading.
local changed = { bloom = 0.25, echoSync = 1, echoDiv = 4, echoHeads = 2, outGain = -6.5, echoTime = 480 }

local wanted = {}
for line in io.lines(controls_file) do
	local index, symbol, name, default, low, high, kind =
		line:match("^(%d+) (%S+) (%S+) (%S+) (%S+) (%S+) (%S+)$")
	wanted[#wanted + 1] = { index = tonumber(index), symbol = symbol, name = name, default = tonumber(default),
	                        low = tonumber(low), high = tonumber(high), kind = kind }
end

if mode == "create" then
	assert(create_session(dir, session_name, 48000, "None (Dummy)"), "cannot create a session")
	local tracks = Session:new_audio_track(2, 2, nil, 1, "Guitar", ARDOUR.PresentationInfo.max_order,
	                                       ARDOUR.TrackMode.Normal, true)
	local plugin = ARDOUR.LuaAPI.new_plugin(Session, "urn:orvanta:orvanta", ARDOUR.PluginType.LV2, "")
	assert(not plugin:isnil(), "Ardour cannot load urn:orvanta:orvanta")
	assert(tracks:front():add_processor_by_index(plugin, 0, nil, true) == 0, "cannot add the plug-in")
else
	assert(load_session(dir, session_name, "None (Dummy)"), "cannot load the saved session")
end

local track = Session:route_by_name("Guitar")
assert(not track:isnil(), "no track Guitar")
local processor = track:nth_plugin(0)
assert(not processor:isnil(), "no plug-in on the track")
print("PLUGIN " .. processor:name())
local automatable = processor:to_automatable()

-- Ardour's controls of the plug-in, by port index.
local controls = {}
for parameter in automatable:all_automatable_params():iter() do
	controls[parameter:id()] = automatable:automation_control(parameter, false)
end

for _, want in ipairs(wanted) do
	local control = controls[want.index]
	if control == nil or control:isnil() then
		fail(want.symbol .. ": Ardour shows no control for port " .. want.index)
	else
		local d = control:desc()
		local value = control:get_value()
		local expected = want.default
		if mode == "reload" and changed[want.symbol] ~= nil then expected = changed[want.symbol] end
		print(string.format("CONTROL %s name=%s value=%g range=%g..%g default=%g toggled=%s integer=%s enumeration=%s logarithmic=%s",
			want.symbol, control:name(), value, d.lower, d.upper, d.normal, tostring(d.toggled),
			tostring(d.integer_step), tostring(d.enumeration), tostring(d.logarithmic)))
		if control:name() ~= want.name then fail(want.symbol .. ": named " .. control:name()) end
		if not near(value, expected) then fail(string.format("%s: reads %g, not %g", want.symbol, value, expected)) end
		if not (near(d.lower, want.low) and near(d.upper, want.high) and near(d.normal, want.default)) then
			fail(string.format("%s: range %g..%g default %g", want.symbol, d.lower, d.upper, d.normal))
		end
		-- Switches and the division are no float sliders.
		local shape = d.toggled and "toggle" or (d.enumeration and "choice") or (d.integer_step and "integer") or "float"
		if shape ~= want.kind then fail(want.symbol .. ": Ardour makes it a " .. shape .. ", not a " .. want.kind) end
	end
end

if mode == "create" then
	for _, want in ipairs(wanted) do
		if changed[want.symbol] ~= nil and controls[want.index] ~= nil then
			controls[want.index]:set_value(changed[want.symbol], PBD.GroupControlDisposition.NoGroup)
		end
	end
	Session:save_state("", false, false, false, false, false)
end
-- Every choice of every enumeration, under its own label, on every load.
local plug = processor:to_insert():plugin(0)
for line in io.lines(scales_file) do
	local index, points = line:match("^(%d+) (.*)$")
	local _, refs = plug:get_parameter_descriptor(tonumber(index), ARDOUR.ParameterDescriptor())
	local offered = ARDOUR.LuaAPI.desc_scale_points(refs[2])
	local count, shown = 0, {}
	for label, value in pairs(offered) do
		count = count + 1
		shown[#shown + 1] = string.format("%s=%g", label, value)
	end
	table.sort(shown)
	print("CHOICES " .. index .. " " .. table.concat(shown, ", "))
	local expected = 0
	for value, label in points:gmatch("(%d+):([^;]+)") do
		expected = expected + 1
		if offered[label] == nil or not near(offered[label], tonumber(value)) then
			fail(string.format("port %s: Ardour does not offer %q as %s", index, label, value))
		end
	end
	if count ~= expected then fail(string.format("port %s: Ardour offers %d choices, not %d", index, count, expected)) end
end

close_session()
print(failures == 0 and "RESULT ok" or ("RESULT failed " .. failures))
