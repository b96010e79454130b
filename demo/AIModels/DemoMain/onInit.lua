--------------------------------------------------------------------------------
--  Handler.......... : onInit
--  Author........... : Vantile demo
--  Description...... : Enters the demo's scene and dresses it (sky box, fog,
--                      ocean, music), builds the HUD (title, frame rate,
--                      a button that drops a crate) and finds the crates.
--                      With "DemoFlyThrough=1" in the client's configuration
--                      the camera flies a fixed path instead of following
--                      the keys and the mouse, a crate is dropped on the
--                      way, and the game quits after it.
--------------------------------------------------------------------------------

function DemoMain.onInit ( )
    log.message ( "Demo: hello from the demo game" )
    if ( not application.setCurrentUserScene ( "DemoScene" ) )
    then
        log.warning ( "Demo: could not enter the scene DemoScene" )
        application.quit ( )
        return
    end
    log.message ( "Demo: entered the scene DemoScene" )
    local hScene = application.getCurrentUserScene ( )

    -- The sky, the fog that fades the distance into it, and the sea.
    scene.setSkyBoxFaceMap ( hScene, scene.kSkyBoxFaceFront,  "DemoSkyFront" )
    scene.setSkyBoxFaceMap ( hScene, scene.kSkyBoxFaceBack,   "DemoSkyBack" )
    scene.setSkyBoxFaceMap ( hScene, scene.kSkyBoxFaceLeft,   "DemoSkyLeft" )
    scene.setSkyBoxFaceMap ( hScene, scene.kSkyBoxFaceRight,  "DemoSkyRight" )
    scene.setSkyBoxFaceMap ( hScene, scene.kSkyBoxFaceTop,    "DemoSkyTop" )
    scene.setSkyBoxFaceMap ( hScene, scene.kSkyBoxFaceBottom, "DemoSkyBottom" )
    scene.setAmbientColor ( hScene, 0.45, 0.45, 0.5 )
    scene.setShadowAmbientColor ( hScene, 0.5, 0.5, 0.55 )
    scene.setFogColor ( hScene, 0.69, 0.8, 0.92 )
    scene.setDistanceFogStart ( hScene, 30 )
    scene.setFogDensity ( hScene, 0.03 )
    if ( scene.createOcean ( hScene, 64, 4, 64 ) )
    then
        scene.setOceanSurfaceColor ( hScene, 0.02, 0.18, 0.3 )
        scene.setOceanSurfaceColorFactor ( hScene, 0.8 )
        scene.setOceanWavesAmplitude ( hScene, 0.3 )
        log.message ( "Demo: the ocean is made" )
    else
        log.warning ( "Demo: no ocean" )
    end
    music.playAdditional ( hScene, "DemoMusic", 1 )
    local hFire = scene.getTaggedObject ( hScene, "Campfire" )
    if ( hFire )
    then
        sfx.startAllParticleEmitters ( hFire )
        log.message ( "Demo: the fire has ", sfx.getParticleEmitterCount ( hFire ), " particle emitter" )
    end

    -- The crates of the scene; those the button drops join them.
    for i, sTag in ipairs ( { "CrateA", "CrateB", "CrateC", "CrateD" } )
    do
        local hCrate = scene.getTaggedObject ( hScene, sTag )
        if ( hCrate )
        then
            table.add ( this.tCrates ( ), hCrate )
            table.add ( this.tFallSpeeds ( ), 0 )
        end
    end

    -- The HUD: a title, the frame rate and the button, each placed (centre
    -- and size in per cent of the screen) and coloured (background,
    -- foreground, border) with its text.
    hud.setDefaultFont ( nil, "DemoFont" )
    local tComponents = {
        { "Title", hud.kComponentTypeLabel, 50, 94, 60, 9, { 0, 0, 0, 160 }, { 255, 255, 255 }, { 0, 0, 0, 0 }, "Vantile demo" },
        { "FrameRate", hud.kComponentTypeLabel, 12, 4, 22, 6, { 0, 0, 0, 160 }, { 255, 255, 0 }, { 0, 0, 0, 0 }, "-- fps" },
        { "DropButton", hud.kComponentTypeButton, 86, 5, 24, 8, { 200, 60, 40, 255 }, { 255, 255, 255 }, { 255, 255, 255, 255 }, "Drop a crate" }
    }
    for i, c in ipairs ( tComponents )
    do
        local hComponent = hud.newComponent ( nil, c[2], c[1] )
        if ( hComponent )
        then
            hud.setComponentPosition ( hComponent, c[3], c[4] )
            hud.setComponentSize ( hComponent, c[5], c[6] )
            hud.setComponentBackgroundColor ( hComponent, c[7][1], c[7][2], c[7][3], c[7][4] )
            hud.setComponentForegroundColor ( hComponent, c[8][1], c[8][2], c[8][3], 255 )
            hud.setComponentBorderColor ( hComponent, c[9][1], c[9][2], c[9][3], c[9][4] )
            if ( c[2] == hud.kComponentTypeButton )
            then
                hud.setButtonText ( hComponent, c[10] )
            else
                hud.setLabelText ( hComponent, c[10] )
            end
        end
    end

    -- A click on the button runs an action that sends onDropCrate to this
    -- user's DemoMain.
    local hAction = hud.newAction ( nil, "DropAction" )
    local hButton = hud.getComponent ( nil, "DropButton" )
    if ( hAction and hButton )
    then
        hud.beginActionCommand ( hAction, hud.kCommandTypeSendEventToUser )
        hud.pushActionCommandArgument ( hAction, application.getCurrentUser ( ) )
        hud.pushActionCommandArgument ( hAction, "DemoMain" )
        hud.pushActionCommandArgument ( hAction, "onDropCrate" )
        hud.endActionCommand ( hAction )
        hud.setButtonOnClickedAction ( hButton, hAction )
    end

    this.bFlyThrough ( system.getClientConfigString ( "DemoFlyThrough" ) == "1" )
    if ( this.bFlyThrough ( ) )
    then
        log.message ( "Demo: flying the camera for ", this.nFlyTime ( ), " seconds" )
        this.postEvent ( this.nFlyTime ( ), "onFlyThroughEnd" )
        -- Halfway, a crate is dropped as the HUD's button drops one.
        this.postEvent ( this.nFlyTime ( ) / 2, "onDropCrate" )
    else
        hud.setCursorVisible ( nil, true )
    end
end
