// node_page.js: the page's stand-in when a program of the web build runs
// under node instead of in a browser (scripts/test.sh runs the soak flight
// so, to compare its frames with the native build's): no screen, one key
// press waiting for the start-up prompt, rests that end at once.
var FlyPage = {
  keyGiven: false,
  showMode: () => {},
  present: () => {},
  takeEvent: (out) => {
    if (FlyPage.keyGiven) return 0;
    FlyPage.keyGiven = true;
    out[0] = 32; // a key press (web_backend.cpp's WebKey), the space bar
    out[1] = 0;
    return 1;
  },
  rest: () => Promise.resolve(),
};
