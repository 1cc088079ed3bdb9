// Inside every program module, before Emscripten's own code: the environment the page hands
// the program (in place of Emscripten's made-up one), and its start with its arguments.
// Module.proc is the program's process on the page (programs.js).
Module['preRun'] = [function () {
  for (const name of ['USER', 'LOGNAME', 'PATH', 'PWD', 'HOME', 'LANG', '_']) ENV[name] = undefined;
  for (const entry of Module['proc'].env) {
    const eq = entry.indexOf('=');
    if (eq > 0) ENV[entry.slice(0, eq)] = entry.slice(eq + 1);
  }
}];

// Runs main with `args` (its argv, the program's name first); the program ends through the
// module's quit (programs.js), whether main returns or calls exit, now or after a wait.
Module['start'] = function (args) {
  const argv = _malloc(4 * (args.length + 1));
  args.forEach((arg, i) => { HEAP32[(argv >> 2) + i] = allocateUTF8(arg); });
  HEAP32[(argv >> 2) + args.length] = 0;
  Module['_web_start'](args.length, argv);
};
