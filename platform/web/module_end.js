// module_end.js: inside the program's module (a --pre-js of the page's
// build). main's loops yield through ASYNCIFY, so the first return of main
// is at its first yield; this runtime does not end the program when main
// truly returns later, so the module does it here: exit runs the page's
// onExit, and the ExitStatus that exit throws to unwind is caught, so that
// the browser's console shows no uncaught error at the end of a flight.
Module['postRun'] = [].concat(Module['postRun'] || [], function () {
  if (typeof Asyncify === 'undefined' || !Asyncify.currData) return;
  Asyncify.whenDone().then(function (status) {
    try {
      exit(status);
    } catch (e) {
      if (!(e instanceof ExitStatus)) throw e;
    }
  }, function () {});
});
